import { resultView } from "./common";

export default resultView("Sinalização de prazos", (events) => events.emitDeliveryChanged);
