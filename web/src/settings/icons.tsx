// The settings window's own icons (outline icons of Tabler, MIT), normalised like the shared set.

import iActivity from "@tabler/icons/outline/activity.svg?raw";
import iCheck from "@tabler/icons/outline/check.svg?raw";
import iCloudUpload from "@tabler/icons/outline/cloud-upload.svg?raw";
import iCopy from "@tabler/icons/outline/copy.svg?raw";
import iFolder from "@tabler/icons/outline/folder.svg?raw";
import iGauge from "@tabler/icons/outline/gauge.svg?raw";
import iInfo from "@tabler/icons/outline/info-circle.svg?raw";
import iPalette from "@tabler/icons/outline/palette.svg?raw";
import iPrinter from "@tabler/icons/outline/printer.svg?raw";
import iRefresh from "@tabler/icons/outline/refresh.svg?raw";
import iSend from "@tabler/icons/outline/send.svg?raw";
import iServer from "@tabler/icons/outline/server.svg?raw";
import iStethoscope from "@tabler/icons/outline/stethoscope.svg?raw";
import iTrash from "@tabler/icons/outline/trash.svg?raw";
import iUser from "@tabler/icons/outline/user.svg?raw";
import { normaliseSvg } from "../ui/icons";
import type { TabId } from "./logic";

const SVGS = {
  activity: iActivity,
  check: iCheck,
  upload: iCloudUpload,
  copy: iCopy,
  folder: iFolder,
  gauge: iGauge,
  info: iInfo,
  palette: iPalette,
  printer: iPrinter,
  refresh: iRefresh,
  send: iSend,
  server: iServer,
  stethoscope: iStethoscope,
  trash: iTrash,
  user: iUser,
} as const;

export type SettingsIconName = keyof typeof SVGS;

const NORMALISED = new Map(Object.entries(SVGS).map(([name, svg]) => [name, normaliseSvg(svg)]));

export function SettingsIcon({ name, size = 18 }: { name: SettingsIconName; size?: number }) {
  return (
    <span
      className="svg-icon"
      style={{ width: size, height: size }}
      aria-hidden="true"
      // Our own constants, normalised at load.
      dangerouslySetInnerHTML={{ __html: NORMALISED.get(name) ?? "" }}
    />
  );
}

const TAB_ICONS: Record<TabId, SettingsIconName> = {
  conta: "user",
  aparencia: "palette",
  atividade: "activity",
  diagnostico: "stethoscope",
  upload: "upload",
  velocidade: "gauge",
  impressao: "printer",
  nas: "server",
  sobre: "info",
};

export const tabIcon = (id: TabId) => <SettingsIcon name={TAB_ICONS[id]} />;
