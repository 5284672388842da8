import { fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { videoRig } from "../testRig";
import { VideoUploadWindow } from "./VideoUploadWindow";

const TOOLS = { ffmpeg: "/usr/bin/ffmpeg", ffprobe: "/usr/bin/ffprobe", managed: false, managedVersion: null, versionLabel: "ffmpeg version 5.1", platform: "linux-x86_64" };
const PROBE = { durationSeconds: 3, width: 320, height: 240, fps: 30, videoCodec: "h264", audioCodec: "aac", formatName: "mov,mp4,m4a,3gp,3g2,mj2", sizeBytes: 1000 };
const DIR = "/home/u/.cache/app/gtv-package/vid_1";

/** The upload window over the fakes, with the native video commands answered by the test. */
function uploadRig() {
  const rig = videoRig();
  const { desktop } = rig;
  let releasePackage: () => void = () => {};
  desktop.handle("gtv_media_tools", () => TOOLS);
  desktop.handle("gtv_file_size", () => 123456);
  desktop.handle("gtv_probe", () => PROBE);
  desktop.handle("plugin:dialog|open", () => "/home/u/Vídeos/Formatura 2026.mp4");
  desktop.handle("gtv_package", ({ videoId }) =>
    new Promise((resolve) => {
      releasePackage = () => resolve({
        dir: DIR, files: ["240p/playlist.m3u8", "240p/segment_0000.ts", "thumbs/poster.jpg"], renditions: [{ label: "240p", sizeBytes: 30 }],
        durationSeconds: 3, width: 320, height: 240, fps: 30, hasPoster: true, totalBytes: 40, videoId,
      });
    }));
  // The file's bytes go to the fake object store, as the native PUT would send them.
  desktop.handle("gtv_put_file", async ({ url, contentType, extraHeaders }) => {
    const headers = { "content-type": String(contentType), ...(extraHeaders as Record<string, string>) };
    const res = await rig.api.fetch(String(url), { method: "PUT", headers, body: new Uint8Array([1, 2, 3]) });
    if (!res.ok) throw `HTTP ${res.status}`;
    return null;
  });
  desktop.handle("gtv_cleanup_package", () => null);
  return { ...rig, release: () => releasePackage() };
}

async function chooseAndStart(rig: ReturnType<typeof uploadRig>) {
  await screen.findByText("Componentes de mídia prontos");
  fireEvent.click(screen.getByRole("button", { name: /Escolha o vídeo/ }));
  await screen.findByText("O vídeo está no padrão");
  expect((screen.getByPlaceholderText("Título do vídeo") as HTMLInputElement).value).toBe("Formatura 2026");
  screen.getByText("Pronto para converter e enviar");
  fireEvent.click(screen.getByRole("button", { name: "Converter e enviar" }));
  await waitFor(() => expect(rig.desktop.calls.some((c) => c.cmd === "gtv_package")).toBe(true));
}

describe("the upload window", () => {
  it("publishes: package, upload, complete, then the catalogue record", async () => {
    const rig = uploadRig();
    rig.mount(<VideoUploadWindow display="window" onClose={() => {}} onDone={() => {}} />);
    await chooseAndStart(rig);
    rig.release();
    await screen.findByRole("button", { name: "Concluir" });
    expect(rig.desktop.calls.filter((c) => c.cmd === "gtv_put_file")).toHaveLength(3);
    expect(rig.desktop.calls.filter((c) => c.cmd === "gtv_cleanup_package").map((c) => c.args.dir)).toEqual([DIR]);
    const created = rig.api.log().find((r) => r.method === "POST" && r.path === "/api/graduella-tv/admin/videos")!;
    expect(created.body).toMatchObject({
      titulo: "Formatura 2026", subtitulo: null, descricao: null, tags: [], categoria_ids: [], codigo_turma_id: null, is_publica: true,
      is_destaque: false, provider: "graduellatv", status: "ativo",
    });
    expect(String((created.body as Record<string, unknown>).video_hls_url)).toMatch(/\/master\.m3u8$/);
    screen.getByText("Vídeo convertido e publicado.");
  });

  it("a cancel during the conversion takes effect when it returns: clean-up, no upload, back to the form", async () => {
    const rig = uploadRig();
    rig.mount(<VideoUploadWindow display="window" onClose={() => {}} onDone={() => {}} />);
    await chooseAndStart(rig);
    fireEvent.click(screen.getByRole("button", { name: "Cancelar envio" }));
    rig.release();
    await screen.findByText("Envio cancelado.");
    await screen.findByRole("button", { name: "Converter e enviar" });
    expect(rig.desktop.calls.filter((c) => c.cmd === "gtv_put_file")).toEqual([]);
    expect(rig.desktop.calls.filter((c) => c.cmd === "gtv_cleanup_package")).toHaveLength(1);
    expect(rig.api.log().some((r) => r.path.endsWith("/presign"))).toBe(false);
  });

  it("asks for the tools before anything else and says why nothing can start", async () => {
    const rig = uploadRig();
    rig.desktop.handle("gtv_media_tools", () => ({ ...TOOLS, ffmpeg: null, ffprobe: null }));
    rig.mount(<VideoUploadWindow display="window" onClose={() => {}} onDone={() => {}} />);
    await screen.findByText("Faltam os componentes de mídia");
    screen.getByText("Instale os componentes de mídia para continuar.");
    expect((screen.getByRole("button", { name: "Converter e enviar" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
