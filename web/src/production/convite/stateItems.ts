// The invitation rows as the production line's saved state holds them. The state keeps them as
// loose records (it is read back from local storage); the flow's steps write only ConviteItems.

import type { EsteiraState } from "../state";
import type { ConviteItem } from "./types";

export const itensOf = (state: Pick<EsteiraState, "convite">): ConviteItem[] => state.convite.itens as unknown as ConviteItem[];

/** The state with one row changed. */
export function withItem(state: EsteiraState, id: string, change: (item: ConviteItem) => ConviteItem): EsteiraState {
  const itens = itensOf(state).map((item) => (item.id === id ? change(item) : item));
  return { ...state, convite: { ...state.convite, itens } };
}

/** The rows of the batch: the ones included. */
export const includedItens = (state: Pick<EsteiraState, "convite">): ConviteItem[] => itensOf(state).filter((i) => i.incluir !== false);
