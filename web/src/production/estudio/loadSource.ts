// A flow photo's original as a blob, through the window's NAS client and native commands.
import type { EsteiraFlow } from "../flow";
import { loadFotoSource } from "../sources";
import type { EsteiraFoto } from "../state";

export const loadSource = (flow: Pick<EsteiraFlow, "sourceDeps">, photo: EsteiraFoto): Promise<Blob> => loadFotoSource(flow.sourceDeps, photo);
