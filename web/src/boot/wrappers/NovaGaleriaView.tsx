import { resultView } from "./common";

export default resultView("Nova Galeria", (events) => events.emitGaleriaCreated);
