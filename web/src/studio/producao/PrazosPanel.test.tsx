import { fireEvent, screen, waitFor } from "@testing-library/react";
import { PrazosPanel } from "./PrazosPanel";
import { renderFilled } from "./testing";

describe("the deadline levels editor", () => {
  it("loads the studio's levels in the window, saves the rows as edited and reports them", async () => {
    const saved = vi.fn();
    const { api, requests } = renderFilled(<PrazosPanel display="window" onClose={() => {}} onSaved={saved} />, (a) => {
      a.world.all("tenants")[0]!.delivery_config = [
        { nivel: 0, label: "Rápido", max_dias: 3, cor: "#22c55e" },
        { nivel: 1, label: "Lento", max_dias: null, cor: "#ef4444" },
      ];
    });
    const days = (await screen.findByLabelText("Dias do nível 1")) as HTMLInputElement;
    expect(days.value).toBe("3");
    expect(screen.getByText("∞")).toBeTruthy();
    fireEvent.change(days, { target: { value: "" } });
    fireEvent.change(screen.getByLabelText("Nome do nível 2"), { target: { value: "Devagar" } });
    fireEvent.click(screen.getByText("Salvar"));
    await waitFor(() => expect(saved).toHaveBeenCalledTimes(1));
    const want = [{ nivel: 0, label: "Rápido", max_dias: null, cor: "#22c55e" }, { nivel: 1, label: "Devagar", max_dias: null, cor: "#ef4444" }];
    expect(requests("PUT", "/kanban/delivery-config")[0]?.body).toEqual({ config: want });
    expect(saved.mock.calls[0]?.[0]).toEqual(want);
    expect(api.world.all("tenants")[0]!.delivery_config).toEqual(want);
  });

  it("shows the server's message and lets the user try again when saving fails", async () => {
    const saved = vi.fn();
    renderFilled(<PrazosPanel display="overlay" config={[]} onClose={() => {}} onSaved={saved} />,
      (a) => a.fault({ action: "status", status: 500, body: { message: "Banco indisponível" }, match: "/api/admin/estudio/kanban/delivery-config", persist: true }));
    expect(screen.getByText("Sinalização de entrega")).toBeTruthy();
    expect((screen.getByLabelText("Nome do nível 1") as HTMLInputElement).value).toBe("No prazo");
    fireEvent.click(screen.getByText("Salvar"));
    await screen.findByText("Banco indisponível");
    expect((screen.getByText("Salvar") as HTMLButtonElement).disabled).toBe(false);
    expect(saved).not.toHaveBeenCalled();
  });
});
