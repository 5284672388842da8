import { resultView, useWindowFixes } from "./common";

const UploadResult = resultView("Enviar vídeo", (events) => events.emitGtvVideoCreated);

export default function GtvUploadView() {
  useWindowFixes();
  return <UploadResult />;
}
