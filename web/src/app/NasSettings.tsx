// The settings' NAS tab: the production line's NAS panel, loaded when the tab opens. The app hands
// it to the settings screen, so settings imports no other feature's screens.

import { lazy, Suspense } from "react";
import { CenterSpinner } from "../ui";

const SynologyPanel = lazy(() => import("../production").then((m) => ({ default: m.SynologyPanel })));

export function NasSettings({ tenantId }: { tenantId: string }) {
  return (
    <Suspense fallback={<CenterSpinner />}>
      <SynologyPanel tenantId={tenantId} />
    </Suspense>
  );
}
