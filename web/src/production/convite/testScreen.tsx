// The production line's screen over the in-process fake API (demo seed), signed in, starting from
// a saved flow state, for the invitation screens' tests.
import { render } from "@testing-library/react";
import { vi } from "vitest";
import { AuthProvider } from "../../shell/auth";
import { ServicesProvider } from "../../shell/services";
import { createInProcessApi } from "../../testing/fakeApi";
import { createFakeDesktop } from "../../testing/fakeHost";
import { windowServices } from "../../testing/renderScreen";
import { memoryStorage } from "../../testing/storage";
import { ToastProvider } from "../../ui";
import { UploadsContext, type UploadsValue } from "../../uploads";
import EsteiraView from "../EsteiraView";

const ESTEIRA_KEY = "vamoli_uploader_esteira_v1:anon";

export function openEsteira(state: Record<string, unknown>) {
  const api = createInProcessApi();
  const bases = (["tier1", "tier2", "tier3", "tier4"] as const).map((t) => api.bases[t]);
  const desktop = createFakeDesktop({ config: { apiTierBases: bases } });
  desktop.handle("secret_get", () => null);
  const session = api.signIn("demo");
  const local = memoryStorage();
  local.setItem(ESTEIRA_KEY, JSON.stringify({ version: 1, ...state }));
  const services = windowServices(desktop, "main", { local, httpFetch: api.fetch });
  services.api.setApiAuth({ token: session.access_token, tenantId: session.tenant.id });
  const uploads = { addFiles: vi.fn(async () => {}) } as unknown as UploadsValue;
  render(
    <ServicesProvider services={services}>
      <ToastProvider>
        <AuthProvider>
          <UploadsContext.Provider value={uploads}>
            <EsteiraView />
          </UploadsContext.Provider>
        </AuthProvider>
      </ToastProvider>
    </ServicesProvider>,
  );
  const saved = () => JSON.parse(local.getItem(ESTEIRA_KEY)!);
  return { api, saved, uploads };
}
