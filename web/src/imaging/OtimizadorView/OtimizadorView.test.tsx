import { act, fireEvent, getDefaultNormalizer, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { settle } from "../../testing/fakeHost";
import { renderScreen } from "../../testing/renderScreen";
import { ToastProvider } from "../../ui";
import { OtimizadorView } from "./OtimizadorView";

type Job = { inputPath: string; outputPath: string; jobId: string; options: Record<string, unknown>; resolve: (v: unknown) => void; reject: (e: string) => void };

function setup(dialogAnswers: unknown[]) {
  const view = renderScreen(
    <ToastProvider>
      <OtimizadorView />
    </ToastProvider>,
  );
  const jobs: Job[] = [];
  const cancelled: string[] = [];
  view.desktop.handle("plugin:dialog|open", () => dialogAnswers.shift() ?? null);
  view.desktop.handle("list_dir_images", ({ path }) => [`${path}/c.jpg`, `${path}/d.JPEG`]);
  view.desktop.handle("optimize_image", (args) =>
    new Promise((resolve, reject) => jobs.push({ ...(args as Omit<Job, "resolve" | "reject">), resolve, reject })));
  view.desktop.handle("cancel_optimize", ({ jobId }) => {
    cancelled.push(String(jobId));
    const job = jobs.find((j) => j.jobId === jobId);
    job?.reject("Otimização cancelada");
    return null;
  });
  return { ...view, jobs, cancelled };
}

const result = (size: number, skipped = false) => ({
  originalSize: 1000, newSize: skipped ? 1000 : size, qualityUsed: 77, ssim: 0.991, savedBytes: skipped ? 0 : 1000 - size,
  savedPct: skipped ? 0 : (1000 - size) / 10, skipped, outputPath: "", width: 40, height: 30,
});

describe("the optimiser screen", () => {
  it("queues JPEGs once, runs three at a time with the profile's options and totals the results", async () => {
    const view = setup([["/f/a.jpg", "/f/b.png", "/f/a.jpg"], "/g"]);
    fireEvent.click(screen.getByRole("button", { name: /Adicionar fotos/ }));
    // Two blanks stand between the two parts of the text.
    const exact = { normalizer: getDefaultNormalizer({ collapseWhitespace: false }) };
    expect(await screen.findByText("1 arquivo(s) ignorado(s) — só JPEG é otimizado.", exact)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Adicionar pasta/ }));
    await screen.findByText("d.JPEG");
    fireEvent.click(screen.getByRole("button", { name: "Máxima" }));
    fireEvent.click(screen.getByRole("button", { name: "Otimizar (3)" }));
    await waitFor(() => expect(view.jobs).toHaveLength(3));
    expect(view.jobs.map((j) => j.outputPath)).toEqual(["/f/a_otim.jpg", "/g/c_otim.jpg", "/g/d_otim.JPEG"]);
    expect(view.jobs[0]!.options).toEqual({ mode: "ssim", ssimTarget: 0.995, minQuality: 60, maxQuality: 95, keepMetadata: true });
    expect(new Set(view.jobs.map((j) => j.jobId)).size).toBe(3);
    expect(view.jobs[0]!.jobId).toMatch(/^\d+-\/f\/a\.jpg-[0-9a-z]+$/);
    await act(async () => {
      view.jobs[0]!.resolve(result(600));
      view.jobs[1]!.resolve(result(1000, true));
      view.jobs[2]!.reject("JPEG inválido: ruim");
    });
    expect(await screen.findByText("3/3 processadas")).toBeTruthy();
    expect(screen.getByText("1000 B → 600 B −40% · q77 · 40×30")).toBeTruthy();
    expect(screen.getByText("1000 B → 1000 B · já otimizada · q77 · 40×30")).toBeTruthy();
    expect(screen.getByText("JPEG inválido: ruim")).toBeTruthy();
    expect(screen.getByText("−400 B (20%)")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Otimizar (1)" })).toBeTruthy();
  });

  it("cancel stops the running jobs, puts them back in the queue and says so once", async () => {
    const view = setup([["/f/1.jpg", "/f/2.jpg", "/f/3.jpg", "/f/4.jpg"]]);
    fireEvent.click(screen.getByRole("button", { name: /Adicionar fotos/ }));
    fireEvent.click(await screen.findByRole("button", { name: "Otimizar (4)" }));
    await waitFor(() => expect(view.jobs).toHaveLength(3));
    await act(async () => view.jobs[0]!.resolve(result(500)));
    await waitFor(() => expect(view.jobs).toHaveLength(4));
    fireEvent.click(screen.getByRole("button", { name: /Cancelar/ }));
    expect(await screen.findByText("Otimização interrompida.")).toBeTruthy();
    expect(view.cancelled.sort()).toEqual(view.jobs.slice(1).map((j) => j.jobId).sort());
    expect(screen.getAllByText("Na fila")).toHaveLength(3);
    expect(screen.getByText("1/4 processadas")).toBeTruthy();
    expect(screen.getAllByText("Otimização interrompida.")).toHaveLength(1);
  });

  it("ends its run with the screen: the running jobs are cancelled and no other starts", async () => {
    const view = setup([["/f/1.jpg", "/f/2.jpg", "/f/3.jpg", "/f/4.jpg", "/f/5.jpg"]]);
    fireEvent.click(screen.getByRole("button", { name: /Adicionar fotos/ }));
    fireEvent.click(await screen.findByRole("button", { name: "Otimizar (5)" }));
    await waitFor(() => expect(view.jobs).toHaveLength(3));
    view.unmount();
    // Jobs that finish anyway (the cancel came too late for them) start nothing after them.
    await act(async () => {
      for (const job of view.jobs) job.resolve(result(500));
      await settle();
    });
    expect(view.jobs).toHaveLength(3);
    expect(view.cancelled.sort()).toEqual(view.jobs.map((j) => j.jobId).sort());
  });

  it("asks before replacing originals, and before writing into the photos' own folder", async () => {
    const view = setup([["/f/a.jpg"], "/f"]);
    fireEvent.click(screen.getByRole("button", { name: /Adicionar fotos/ }));
    await screen.findByText("a.jpg");
    fireEvent.click(screen.getByRole("button", { name: "Outra pasta" }));
    fireEvent.click(screen.getByRole("button", { name: "Otimizar (1)" }));
    expect(await screen.findByText("Escolha a pasta de destino primeiro.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Escolher pasta de destino…/ }));
    await screen.findByRole("button", { name: /^f$/ });
    fireEvent.click(screen.getByRole("button", { name: "Otimizar (1)" }));
    expect(await screen.findByText("Substituir os originais?")).toBeTruthy();
    expect(view.jobs).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Substituir e otimizar" }));
    await waitFor(() => expect(view.jobs.map((j) => j.outputPath)).toEqual(["/f/a.jpg"]));
  });
});
