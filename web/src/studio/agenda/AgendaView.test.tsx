import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { InProcessApi } from "../../testing/fakeApi";
import { renderFilled } from "../producao/testing";
import { localIsoDate } from "../shared/periodo";
import AgendaView from "./AgendaView";

// Today: Marina (active) with two shoots, one cancelled; Tiago (inactive) with one; one shoot nobody
// was assigned to, for a client without a graduate record.
function day(api: InProcessApi) {
  const today = { data_agendamento: localIsoDate(new Date()) };
  const marina = api.add("fotografos", { nome: "Marina", cor: "#2563eb" });
  const tiago = api.add("fotografos", { nome: "Tiago", ativo: 0 });
  const ana = api.add("formandos", { nome_completo: "Ana Souza" });
  api.add("parcelas", { selecao_id: api.add("selecoes", { formando_id: ana.id }).id, paga: 1 });
  api.add("agendamentos", { ...today, hora_inicio: "09:00", hora_fim: "10:00", status: "Pendente", formando_id: ana.id, fotografo_id: marina.id });
  api.add("agendamentos", { ...today, hora_inicio: "11:00", hora_fim: "12:00", status: "Cancelado", nome_externo: "Caio Cancelado", fotografo_id: marina.id });
  api.add("agendamentos", { ...today, hora_inicio: "13:00", status: "Confirmado", nome_externo: "Inativo Cliente", fotografo_id: tiago.id });
  api.add("agendamentos", { ...today, hora_inicio: "15:00", hora_fim: "16:00", status: "Confirmado", nome_externo: "Bruno Externo", telefone_externo: "(11) 9 8888-7777" });
}

const column = (name: string) => document.querySelector(`[data-coluna="${name}"]`) as HTMLElement;

describe("the schedule", () => {
  it("draws active photographers and unassigned shoots, and cancelled ones only when asked", async () => {
    const { requests } = renderFilled(<AgendaView />, day);
    await screen.findByText("ANA SOUZA");
    expect([...document.querySelectorAll("[data-coluna]")].map((c) => c.getAttribute("data-coluna"))).toEqual(["Marina", "Sem fotógrafo"]);
    expect(within(column("Sem fotógrafo")).getByText("BRUNO EXTERNO")).toBeTruthy();
    expect(screen.queryByText("INATIVO CLIENTE")).toBeNull();
    expect(screen.queryByText("CAIO CANCELADO")).toBeNull();
    const lists = requests("GET", "/estudio/agendamentos").map((r) => r.query.map(([k]) => k).join(","));
    expect(lists.sort()).toEqual(["data_inicio,data_fim", "data_inicio,data_fim,status"]);

    fireEvent.click(screen.getByRole("button", { name: "Cancelado" }));
    // The default list holds the cancelled shoot too: it is drawn once.
    expect(screen.getAllByText("CAIO CANCELADO")).toHaveLength(1);
    expect(within(column("Marina")).getByText("2 agend.")).toBeTruthy();
  });

  it("opens a shoot, shows the graduate's finances and confirms it", async () => {
    const { requests } = renderFilled(<AgendaView />, day, { noWindows: true });
    fireEvent.click(await screen.findByText("ANA SOUZA"));
    const dialog = await screen.findByRole("dialog");
    await within(dialog).findByText("Quitado");
    expect(within(dialog).getByText("Plano totalmente quitado.")).toBeTruthy();
    expect(within(dialog).getByText(" 1 pessoa", { normalizer: (s) => s })).toBeTruthy();

    fireEvent.click(within(dialog).getByText(" Confirmar", { normalizer: (s) => s }));
    await screen.findByText('Agendamento marcado como "Confirmado".');
    expect(requests("PUT", "/status")[0]?.body).toEqual({ status: "Confirmado" });
    expect(within(dialog).queryByText(" Confirmar", { normalizer: (s) => s })).toBeNull();
    // The board reloads its day after the change.
    await waitFor(() => expect(requests("GET", "/estudio/agendamentos").length).toBe(4));
  });

  it("shows a client without a graduate record as unlinked, without asking for a summary", async () => {
    const { api } = renderFilled(<AgendaView />, day, { noWindows: true });
    fireEvent.click(await screen.findByText("BRUNO EXTERNO"));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("Sem vínculo")).toBeTruthy();
    expect(within(dialog).getByText("Cliente externo — sem formando vinculado.", { normalizer: (s) => s })).toBeTruthy();
    expect(within(dialog).getByText("(11) 9 8888-7777").getAttribute("href")).toBe("tel:11988887777");
    expect(api.log().some((r) => r.path.includes("/resumo"))).toBe(false);
  });
});
