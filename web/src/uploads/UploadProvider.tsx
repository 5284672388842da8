// PLACEHOLDER until the upload queue lands: a pass-through. `mode` "secondary" is the production
// detail window's provider.
import type { ReactNode } from "react";

export function UploadProvider({ children }: { children: ReactNode; mode?: "main" | "secondary" }) {
  return <>{children}</>;
}
