// The photo editor's demo presets: two of the demo user's own (one imported from Lightroom) and
// one of the company's, made by another user, so the sandbox shows every preset group.

import { addPreset } from "../routes/fotoPresets.mjs";

export function demoImagingSeed(world, tenant) {
  const user = (username) => world.all("users").find((u) => u.username === username);
  const demo = user("demo");
  const other = user("demo2fa");
  const mine = { tenant_id: tenant.id, user_id: demo.id, escopo: "usuario" };
  addPreset(world, { ...mine, nome: "Formatura quente", ajustes: { temperature: 12, contrast: 10, vibrance: 14 } });
  addPreset(world, {
    ...mine, nome: "Matte Lightroom", origem: "lightroom",
    ajustes: { autoLevels: false, autoColor: false, contrast: -10, blacks: 18, saturation: -6 },
  });
  addPreset(world, {
    tenant_id: tenant.id, user_id: other.id, escopo: "tenant", nome: "Padrão do estúdio",
    ajustes: { exposure: 4, contrast: 8, clarity: 6, skinSmoothing: 16, textureRecovery: 24 },
  });
}
