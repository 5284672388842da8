import { resultView } from "./common";

export default resultView("Nova Entrega", (events) => events.emitEntregaCreated);
