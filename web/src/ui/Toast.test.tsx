import { act, fireEvent, render, screen } from "@testing-library/react";
import { ToastProvider, useToast } from "./Toast";

function Buttons() {
  const { notify } = useToast();
  return (
    <>
      <button onClick={() => notify("Salvo", "success")}>ok</button>
      <button onClick={() => notify("Falhou", "error")}>erro</button>
      <button onClick={() => notify("Aviso")}>info</button>
    </>
  );
}

const toasts = () => [...document.querySelectorAll(".toast-stack .toast")].map((t) => `${t.className}: ${t.querySelector(".toast__message")!.textContent}`);

describe("toasts", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("stack in order of arrival and each goes 4.2 s after it came, or at once on a click", () => {
    render(
      <ToastProvider>
        <Buttons />
      </ToastProvider>,
    );
    fireEvent.click(screen.getByText("ok"));
    act(() => void vi.advanceTimersByTime(1_000));
    fireEvent.click(screen.getByText("erro"));
    fireEvent.click(screen.getByText("info"));
    expect(toasts()).toEqual(["toast toast--success: Salvo", "toast toast--error: Falhou", "toast toast--info: Aviso"]);

    act(() => void vi.advanceTimersByTime(3_199));
    expect(toasts()).toHaveLength(3);
    act(() => void vi.advanceTimersByTime(1));
    expect(toasts()).toEqual(["toast toast--error: Falhou", "toast toast--info: Aviso"]);

    fireEvent.click(screen.getByText("Aviso"));
    expect(toasts()).toEqual(["toast toast--error: Falhou"]);
    act(() => void vi.advanceTimersByTime(1_000));
    expect(toasts()).toEqual([]);
  });

  it("refuses use outside a provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Buttons />)).toThrow("useToast deve ser usado dentro de ToastProvider");
  });
});
