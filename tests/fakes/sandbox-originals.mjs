// Writes the originals of the sandbox's concluded selections into a folder, one sub-folder per
// selection, as a studio keeps them: one JPEG per photo its client selected, named as the photo,
// so the production line finds them by name.
//   node tests/fakes/sandbox-originals.mjs CONTROL-URL FOLDER
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

const [control, folder] = process.argv.slice(2);
const get = async (name) => (await fetch(`${control}/world/${name}`)).json();

const selecoes = (await get("selecoes")).filter((s) => s.status === "Concluida").slice(0, 3);
const fotos = await get("selecao_fotos");
const on = (v) => v === true || v === 1 || v === "1";
let written = 0;
for (const selecao of selecoes) {
  const chosen = fotos.filter((f) => f.selecao_id === selecao.id && on(f.selecionada));
  if (chosen.length === 0) continue;
  const dir = path.join(folder, `Selecao-${selecao.id}`);
  fs.mkdirSync(dir, { recursive: true });
  // One test-pattern frame per photo, at a size a camera could give, in one ffmpeg run.
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `testsrc2=size=1800x1200:rate=1`,
    "-frames:v", String(chosen.length), "-q:v", "3", path.join(dir, "frame-%03d.jpg")]);
  chosen.forEach((foto, i) => {
    fs.renameSync(path.join(dir, `frame-${String(i + 1).padStart(3, "0")}.jpg`), path.join(dir, foto.nome_arquivo));
    written++;
  });
}
process.stdout.write(`${written}\n`);
