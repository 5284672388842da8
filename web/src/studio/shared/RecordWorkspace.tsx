// The frame the "selecoes" and "entregas" sections share: a sidebar, the chosen record's view or
// the section's home, and the new-record form, in a child window where one can open and over the
// page where none can. A record created in that window, or whose photos finished uploading,
// reloads the list; a created one is opened.

import { useState, type ComponentType, type Dispatch, type ReactNode, type SetStateAction } from "react";
import { useAppEvent } from "../../shell/events";
import { useServices } from "../../shell/services";
import type { Id } from "../types";
import { useOnUploaded } from "./hooks";
import type { NovaFormProps } from "./NovaDialog";

type Kind = "selecao" | "entrega";

const CREATED = { selecao: "uploader:selecao-created", entrega: "uploader:entrega-created" } as const;

export type RecordWorkspaceState = {
  selectedId: Id | null;
  select: Dispatch<SetStateAction<Id | null>>;
  openNova: () => void;
  nova: boolean;
  closeNova: () => void;
  created: (id: Id) => void;
};

/** The chosen record and the new-record form of a section whose list reloads through `reload`. */
export function useRecordWorkspace(kind: Kind, reload: () => void): RecordWorkspaceState {
  const { windows } = useServices();
  const [selectedId, setSelectedId] = useState<Id | null>(null);
  const [nova, setNova] = useState(false);

  useOnUploaded(kind, undefined, reload);
  useAppEvent(CREATED[kind], ({ id }) => {
    setSelectedId(id);
    reload();
  });

  const openNova = async () => {
    const opened = await (kind === "selecao" ? windows.openNovaSelecaoWindow() : windows.openNovaEntregaWindow());
    if (!opened) setNova(true);
  };

  return {
    selectedId,
    select: setSelectedId,
    openNova: () => void openNova(),
    nova,
    closeNova: () => setNova(false),
    created: (id) => {
      setNova(false);
      setSelectedId(id);
      reload();
    },
  };
}

export function RecordWorkspace({ state, sidebar, view, home, Nova }: {
  state: RecordWorkspaceState;
  sidebar: ReactNode;
  view: (id: Id) => ReactNode;
  home: ReactNode;
  Nova: ComponentType<NovaFormProps>;
}) {
  return (
    <div className="workspace st-ws">
      {sidebar}
      <main className="content st-ws__content">{state.selectedId !== null ? view(state.selectedId) : home}</main>
      {state.nova && <Nova display="overlay" onClose={state.closeNova} onCreated={state.created} />}
    </div>
  );
}
