// The check behind checkNow: nothing outside the desktop application; the updater plugin's page
// code loads on demand.

import type { Platform } from "../../platform";
import type { UpdateInfo } from "./store";
import { UPDATER_TEXTS } from "./texts";

export async function checkForUpdate(platform: Platform): Promise<UpdateInfo | null> {
  if (!platform.isDesktopApp) return null;
  try {
    const updater = await import("../../platform/updater");
    return await updater.check(platform);
  } catch (error) {
    console.error(UPDATER_TEXTS.checkFailedLog, error);
    throw error;
  }
}
