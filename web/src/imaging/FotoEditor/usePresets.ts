// The business's presets in the photo editor: the list (loaded on mount and after every change),
// saving the current set, removing one, and the Lightroom import.

import { useCallback, useEffect, useRef, useState } from "react";
import type { NativeDeps } from "../../platform";
import type { RequestLayer } from "../../shell";
import { useToast } from "../../ui";
import type { Adjustments } from "../engine";
import { baseName } from "../localImages";
import {
  deleteFotoPreset,
  importLightroomPresets,
  listFotoPresets,
  saveFotoPreset,
  toEditorPreset,
  type EditorPreset,
} from "../presets/api";
import { parseLightroomPreset, type ImportedPreset } from "../presets/lightroom";
import { importedText, presetSavedText } from "./logic";
import { messageOf } from "./source";

export function usePresets(api: Pick<RequestLayer, "apiRequest">, native: Pick<NativeDeps, "isDesktopApp" | "invoke" | "openDialog">) {
  const { notify } = useToast();
  const [presets, setPresets] = useState<EditorPreset[]>([]);
  const [busy, setBusy] = useState(false);
  const presetsAbort = useRef<AbortController | null>(null);

  const loadPresets = useCallback(() => {
    presetsAbort.current?.abort();
    const controller = new AbortController();
    presetsAbort.current = controller;
    listFotoPresets(api, controller.signal).then(
      (list) => {
        if (!controller.signal.aborted) setPresets(list.map(toEditorPreset));
      },
      () => {},
    );
  }, [api]);

  useEffect(() => {
    loadPresets();
    return () => presetsAbort.current?.abort();
  }, [loadPresets]);

  const savePreset = async (name: string, tenant: boolean, adj: Adjustments): Promise<boolean> => {
    setBusy(true);
    try {
      await saveFotoPreset(api, { nome: name, escopo: tenant ? "tenant" : "usuario", ajustes: adj });
      notify(presetSavedText(name, tenant), "success");
      loadPresets();
      return true;
    } catch (e) {
      notify(messageOf(e, "Não foi possível salvar a predefinição."), "error");
      return false;
    } finally {
      setBusy(false);
    }
  };

  const removePreset = async (preset: EditorPreset) => {
    setBusy(true);
    try {
      await deleteFotoPreset(api, preset.id);
      notify("Predefinição removida.", "success");
      loadPresets();
    } catch (e) {
      notify(messageOf(e, "Não foi possível remover a predefinição."), "error");
    } finally {
      setBusy(false);
    }
  };

  const importPresets = async () => {
    if (!native.isDesktopApp) return;
    try {
      const chosen = await native.openDialog({
        multiple: true,
        title: "Selecione presets do Lightroom",
        filters: [{ name: "Preset Lightroom", extensions: ["xmp", "lrtemplate"] }],
      });
      const paths = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
      const parsed: ImportedPreset[] = [];
      for (const path of paths) {
        try {
          const preset = parseLightroomPreset(await native.invoke("read_text_file", { path }), baseName(path));
          if (preset) parsed.push(preset);
        } catch {
          // An unreadable file is skipped, as an empty one is.
        }
      }
      if (parsed.length === 0) return;
      setBusy(true);
      const { importados } = await importLightroomPresets(api, "usuario", parsed);
      notify(importedText(importados), "success");
      loadPresets();
    } catch (e) {
      notify(messageOf(e, "Não foi possível importar os presets."), "error");
    } finally {
      setBusy(false);
    }
  };

  return { presets, busy, savePreset, removePreset, importPresets };
}
