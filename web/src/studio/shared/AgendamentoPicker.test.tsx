import { fireEvent } from "@testing-library/react";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { AgendamentoPicker } from "./AgendamentoPicker";
import { renderStudio, requestsTo, studioWorld, TEST_NOW } from "./testkit";

const LIST = "/api/admin/estudio/agendamentos";

describe("AgendamentoPicker", () => {
  beforeAll(() => void vi.stubEnv("TZ", "America/Sao_Paulo"));
  afterAll(() => void vi.unstubAllEnvs());

  it("asks each period once per opening, marks taken rows, and fetches again when reopened", async () => {
    const world = studioWorld();
    const onSelect = vi.fn();
    const picker = (
      <AgendamentoPicker
        selectedId={null}
        onSelect={onSelect}
        isTaken={(a) => a.selecao_id != null}
        takenBadge=" Seleção criada"
        now={() => new Date(TEST_NOW)}
      />
    );
    const ui = renderStudio(picker, world);
    await ui.findByText("GABRIELA RAMOS TEIXEIRA");
    const queries = () => requestsTo(world.api, "GET", LIST).map((r) => Object.fromEntries(r.query));
    expect(queries()).toEqual([{ data_inicio: "2026-03-18", data_fim: "2026-03-18" }]);

    fireEvent.click(ui.getByRole("button", { name: /Esta semana/ }));
    // Sunday 15 to Saturday 21: the shoot of Sunday 15 already has a selection.
    const taken = (await ui.findByRole("option", { name: /DIEGO ALVES PEREIRA/ })) as HTMLButtonElement;
    expect(taken.disabled).toBe(true);
    expect(taken.textContent).toContain("Seleção criada");
    expect(queries()[1]).toEqual({ data_inicio: "2026-03-15", data_fim: "2026-03-21" });

    // Back to today: the kept list, even though the server changed meanwhile.
    world.api.add("agendamentos", { data_agendamento: "2026-03-18", hora_inicio: "08:00", nome_externo: "Novo" });
    fireEvent.click(ui.getByRole("button", { name: /Hoje/ }));
    fireEvent.click(await ui.findByRole("option", { name: /GABRIELA RAMOS TEIXEIRA/ }));
    expect(onSelect).toHaveBeenCalledWith(expect.objectContaining({ formando_nome: "Gabriela Ramos Teixeira" }));
    expect(queries()).toHaveLength(2);

    ui.unmount();
    const again = renderStudio(picker, world);
    await again.findByText("GABRIELA RAMOS TEIXEIRA");
    expect(queries()).toHaveLength(3);
  });

  it("shows the load failure and an empty list", async () => {
    const world = studioWorld();
    world.api.fault({ action: "status", status: 500, body: { message: "Falha na agenda" }, match: LIST, persist: true });
    const ui = renderStudio(<AgendamentoPicker selectedId={null} onSelect={() => {}} />, world);
    await ui.findByText("Falha na agenda");
    await ui.findByText(/Nenhum agendamento neste período/);
  });
});
