import { act, fireEvent, screen } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { createFakeDesktop, settle } from "../../testing/fakeHost";
import { renderScreen } from "../../testing/renderScreen";
import { SpeedTestPanel } from "./SpeedTestPanel";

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
  expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("0");
  logged.mockRestore();
});
