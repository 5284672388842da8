import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { periodoRange } from "./periodo";

// Local times in São Paulo (UTC-3): 22:30 on a Saturday is already Sunday in UTC, where a UTC
// reading would put every range one day late.
describe("appointment periods in local time", () => {
  beforeAll(() => void vi.stubEnv("TZ", "America/Sao_Paulo"));
  afterAll(() => void vi.unstubAllEnvs());

  // Built inside each test: a Date made while the table is collected would use the zone before the stub.
  const at = (y: number, m: number, d: number, h = 10, min = 0) => () => new Date(y, m - 1, d, h, min);

  it.each([
    ["hoje late on a Saturday", "hoje", at(2026, 3, 14, 22, 30), ["2026-03-14", "2026-03-14"]],
    ["amanha at the month's end", "amanha", at(2026, 3, 31, 23, 0), ["2026-04-01", "2026-04-01"]],
    ["semana on a Sunday starts that day", "semana", at(2026, 3, 15, 0, 30), ["2026-03-15", "2026-03-21"]],
    ["semana on a Saturday ends that day", "semana", at(2026, 3, 21, 23, 59), ["2026-03-15", "2026-03-21"]],
    ["semana across a month", "semana", at(2026, 4, 1), ["2026-03-29", "2026-04-04"]],
    ["mes of February in a leap year", "mes", at(2028, 2, 10), ["2028-02-01", "2028-02-29"]],
    ["mes of December", "mes", at(2026, 12, 31, 23, 0), ["2026-12-01", "2026-12-31"]],
  ] as const)("%s", (_name, periodo, now, [inicio, fim]) => {
    expect(periodoRange(periodo, "", now())).toEqual({ data_inicio: inicio, data_fim: fim });
  });

  it("a specific date overrides the period; todos has no range", () => {
    expect(periodoRange("semana", "2026-05-02", at(2026, 3, 1)())).toEqual({ data_inicio: "2026-05-02", data_fim: "2026-05-02" });
    expect(periodoRange("todos", "", at(2026, 3, 1)())).toBeNull();
  });
});
