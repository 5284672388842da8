import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { ConfirmModal, confirmTextMatches } from "./ConfirmModal";
import { ToastProvider } from "./Toast";

describe("confirmTextMatches", () => {
  it.each([
    [" excluir ", "EXCLUIR", true],
    ["Excluir", "EXCLUIR", true],
    ["EXCLUI", "EXCLUIR", false],
    ["EXCLUIR!", "EXCLUIR", false],
    ["", "EXCLUIR", false],
    ["anything", undefined, true],
    ["", "", true],
  ])("%j against %j → %s", (typed, required, want) => expect(confirmTextMatches(typed, required)).toBe(want));
});

const confirmButton = () => screen.getByRole("button", { name: "Excluir" }) as HTMLButtonElement;

function renderModal(onConfirm: () => unknown, onClose = vi.fn()) {
  render(
    <ToastProvider>
      <ConfirmModal title="Excluir galeria" message="Isto não pode ser desfeito." confirmLabel="Excluir" danger
        requireText="EXCLUIR" onConfirm={onConfirm} onClose={onClose} />
    </ToastProvider>,
  );
  return { onClose, field: screen.getByPlaceholderText("EXCLUIR") as HTMLInputElement };
}

describe("ConfirmModal", () => {
  it("confirms only once the typed text matches, and stays busy after success", async () => {
    const onConfirm = vi.fn(async () => {});
    const { field, onClose } = renderModal(onConfirm);
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "EXCLUI" } });
    expect(confirmButton().disabled).toBe(true);
    fireEvent.submit(field.form!);
    expect(onConfirm).not.toHaveBeenCalled();

    fireEvent.change(field, { target: { value: " excluir " } });
    expect(confirmButton().disabled).toBe(false);
    await act(async () => fireEvent.click(confirmButton()));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    // Busy until the caller closes it: no second confirm, no cancel, no outside click.
    expect(confirmButton().disabled).toBe(true);
    expect(field.disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Cancelar" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "Fechar" })).toBeNull();
    fireEvent.mouseDown(document.querySelector(".confirm-overlay")!);
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    [new Error("Galeria em uso"), "Galeria em uso"],
    ["recusado pelo servidor", "recusado pelo servidor"],
    [new Error(""), "Erro ao executar a ação"],
    [undefined, "Erro ao executar a ação"],
  ])("a failed confirm (%s) toasts %j and allows another try", async (failure, text) => {
    const onConfirm = vi.fn(() => Promise.reject(failure));
    const { field } = renderModal(onConfirm);
    fireEvent.change(field, { target: { value: "excluir" } });
    await act(async () => fireEvent.click(confirmButton()));
    const toast = document.querySelector(".toast.toast--error .toast__message")!;
    expect(toast.textContent).toBe(text);
    expect(confirmButton().disabled).toBe(false);
    await act(async () => fireEvent.click(confirmButton()));
    expect(onConfirm).toHaveBeenCalledTimes(2);
  });

  it("closes on a click outside the dialog but not inside it", () => {
    const { onClose } = renderModal(() => {});
    fireEvent.mouseDown(document.querySelector(".confirm-modal")!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector(".confirm-overlay")!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("keeps has-confirm on the body while any of several nested dialogs is open", () => {
    function Nested() {
      const [outer, setOuter] = useState(true);
      const [inner, setInner] = useState(true);
      return (
        <ToastProvider>
          {outer && <ConfirmModal title="A" confirmLabel="Sim A" onConfirm={() => {}} onClose={() => setOuter(false)} />}
          {inner && <ConfirmModal title="B" confirmLabel="Sim B" onConfirm={() => {}} onClose={() => setInner(false)} />}
        </ToastProvider>
      );
    }
    const { unmount } = render(<Nested />);
    const cancels = () => screen.getAllByRole("button", { name: "Cancelar" });
    expect(document.body.classList.contains("has-confirm")).toBe(true);
    fireEvent.click(cancels()[1]!);
    expect(cancels()).toHaveLength(1);
    expect(document.body.classList.contains("has-confirm")).toBe(true);
    fireEvent.click(cancels()[0]!);
    expect(document.body.classList.contains("has-confirm")).toBe(false);
    unmount();
    expect(document.body.classList.contains("has-confirm")).toBe(false);
  });
});
