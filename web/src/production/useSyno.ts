// The window's NAS client: one per window (each window signs in to the NAS on its own).
import { useServices, type Services } from "../shell/services";
import { useAuth } from "../shell/auth";
import { createSynoClient, type SynoClient } from "./syno";

const clients = new WeakMap<Services, SynoClient>();

export function useSynoClient(): SynoClient {
  const services = useServices();
  const { secrets } = useAuth();
  let client = clients.get(services);
  if (!client) {
    client = createSynoClient({ platform: services.platform, secrets });
    clients.set(services, client);
  }
  return client;
}
