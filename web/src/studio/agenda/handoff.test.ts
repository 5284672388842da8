import { memoryStorage } from "../../testing/storage";
import { sweepAgendaHandOffs } from "./handoff";

it("sweeps every handed-over appointment and nothing else", () => {
  const storage = memoryStorage();
  for (const key of ["agenda-detalhe-1", "agenda-detalhe-22", "vamoli_uploader_theme", "uploader.lastEmail"]) storage.setItem(key, "x");
  sweepAgendaHandOffs(storage);
  expect([0, 1, 2].map((i) => storage.key(i)).sort()).toEqual([null, "uploader.lastEmail", "vamoli_uploader_theme"]);
});
