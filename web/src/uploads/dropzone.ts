// The drop zone's decisions, apart from React: what is offered, what is a duplicate, and the check
// for photos too small to print well.

import { extensionOf } from "./intake";
import type { QueueMeta } from "./queueStore";

/** What a drop zone offers to the queue: a local path or a browser file, with the name it goes up as. */
export type IntakeItem = { path?: string; file?: File; name: string; meta?: QueueMeta };

export function withKeepOriginal(items: readonly IntakeItem[], on: boolean): IntakeItem[] {
  return on ? items.map((item) => ({ ...item, meta: { ...item.meta, originalSemProcessamento: true } })) : [...items];
}

/** Splits off the items whose lower-cased name is already in the target. */
export function splitDuplicates(items: readonly IntakeItem[], existingNames: ReadonlySet<string> | undefined) {
  if (!existingNames || existingNames.size === 0) return { fresh: [...items], duplicates: [] as IntakeItem[] };
  const fresh: IntakeItem[] = [];
  const duplicates: IntakeItem[] = [];
  for (const item of items) (existingNames.has(item.name.toLowerCase()) ? duplicates : fresh).push(item);
  return { fresh, duplicates };
}

export const duplicatesIgnoredText = (n: number) =>
  n === 1 ? `${n} já existe e foi ignorado` : `${n} já existem e foram ignorados`;

/** Files dropped or chosen in a plain browser, limited to the zone's extensions when it has any. */
export function browserItems(files: readonly File[], extensions: readonly string[] | undefined): IntakeItem[] {
  const wanted = extensions ? new Set(extensions.map((e) => e.toLowerCase())) : undefined;
  return files.filter((f) => !wanted || wanted.has(extensionOf(f.name))).map((file) => ({ file, name: file.name }));
}

/** The file chooser's accept attribute: images, or exactly the zone's extensions. */
export const acceptAttribute = (extensions: readonly string[] | undefined) =>
  extensions ? extensions.map((e) => `.${e}`).join(",") : "image/*";

export const SMALL_PHOTO_SIDE = 1000;
const YIELD_EVERY = 25;

export type LowResCheck = {
  /** The shorter side of the item's image in pixels; 0 when it cannot be loaded. */
  measure(item: IntakeItem): Promise<number>;
  cancelled(): boolean;
  onLowRes(): void;
  /** Lets the page breathe between batches. */
  pause(): Promise<void>;
};

/** Calls onLowRes for the first small photo, at most once, and stops there. */
export async function checkLowRes(items: readonly IntakeItem[], check: LowResCheck): Promise<void> {
  let seen = 0;
  for (const item of items) {
    if (check.cancelled()) return;
    if (!item.file && !item.path) continue;
    const side = await check.measure(item);
    if (check.cancelled()) return;
    if (side > 0 && side < SMALL_PHOTO_SIDE) {
      check.onLowRes();
      return;
    }
    seen += 1;
    if (seen % YIELD_EVERY === 0) await check.pause();
  }
}
