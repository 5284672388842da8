import { resultView } from "./common";

export default resultView("Nova Seleção", (events) => events.emitSelecaoCreated);
