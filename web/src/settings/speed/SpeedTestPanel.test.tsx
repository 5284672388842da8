import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import type { HttpFetch } from "../../shell";
import { createFakeDesktop, settle } from "../../testing/fakeHost";
import { renderScreen } from "../../testing/renderScreen";
import { SpeedTestPanel } from "./SpeedTestPanel";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const figure = (label: string) => screen.getByText(label).nextSibling?.textContent;
const bar = () => screen.getByRole("progressbar").getAttribute("aria-valuenow");

it("a stop while the service does not answer ends the run without a result or an error", async () => {
  // jsdom draws no canvas: the benchmark fails, is only logged, and the upload test goes on.
  const logged = vi.spyOn(console, "error").mockImplementation(() => {});
  const desktop = createFakeDesktop({ config: { speedTest: "http://127.0.0.19:18080" } });
  renderScreen(<SpeedTestPanel />, { desktop, label: "child-settings" });
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: "Iniciar teste" }));
    await settle();
  });
  expect(logged.mock.calls.some((c) => c[0] === "[SpeedTest] Benchmark de imagem indisponível:")).toBe(true);
  expect(document.querySelector(".speed__status")?.textContent).toBe("Analisando latência");
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: "Parar teste" }));
    await settle();
  });
  expect(document.querySelector(".speed__status")?.textContent).toBe("Pronto para medir sua velocidade de upload");
  expect(screen.getByRole("button", { name: "Iniciar teste" })).toBeTruthy();
  expect(bar()).toBe("0");
});

it("shows latency and peak as soon as they are known, and a stop that gives a result leaves the bar full", async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
  // A service that answers the latency probe in 15 ms and takes each POST in 300 ms.
  const service: HttpFetch = (_url, request) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => resolve({ ok: true, status: 200, statusText: "", text: async () => "" }), request.method === "GET" ? 15 : 300);
      request.signal.addEventListener("abort", () => {
        clearTimeout(timer);
        reject(new DOMException("The operation was aborted.", "AbortError"));
      });
    });
  const desktop = createFakeDesktop({ config: { speedTest: "http://127.0.0.19:18080" } });
  renderScreen(<SpeedTestPanel />, { desktop, label: "child-settings", env: { httpFetch: service } });
  const run = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: "Iniciar teste" }));
    await settle();
  });
  await run(100);
  expect(document.querySelector(".speed__status")?.textContent).toBe("Preparando conexão");
  expect(figure("Latência")).toBe("15 ms");
  expect(figure("Pico")).toBe("•••");

  await run(3_000);
  expect(document.querySelector(".speed__status")?.textContent).toBe("Medindo upload");
  expect(figure("Pico")).toMatch(/^[\d.,]+ Mbps$/);

  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: "Parar teste" }));
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(document.querySelector(".speed__status")?.textContent).toBe("Conexão excelente");
  expect(bar()).toBe("100");
  expect(figure("Latência")).toBe("15 ms");
});
