// Studio and gallery flows, edit: the base preset for every photo, shown on a sample photo of the
// flow, the automatic corrections, the skin retouch and the export quality.

import { useEffect, useMemo, useState } from "react";
import { DEFAULT_ADJUSTMENTS, listFotoPresets, normalizeAdjustments, toEditorPreset, type Adjustments } from "../../imaging";
import { useServices } from "../../shell/services";
import { useToast } from "../../ui";
import { renderPoolOf, useEsteiraFlow } from "../flow";
import { useEsteiraNav } from "../nav";
import { BUILTIN_PRESETS, EXPORT_QUALITIES, type EsteiraPreset } from "../presets";
import { loadSource } from "./loadSource";
import { updateEsteiraPrefs } from "../state";

export const SKIN_SLIDERS: ReadonlyArray<[keyof Adjustments, string]> = [
  ["skinSmoothing", "Suavizar pele"],
  ["blemishRemoval", "Espinhas/manchas"],
  ["underEyeShadows", "Olheiras/sombras"],
  ["skinToneEvenness", "Uniformizar tom"],
  ["rednessReduction", "Vermelhidão"],
  ["shineControl", "Brilho da pele"],
  ["textureRecovery", "Textura natural"],
];

type Overlay = Pick<Adjustments, "autoLevels" | "autoColor" | "skinSmoothing" | "blemishRemoval" | "underEyeShadows" | "skinToneEvenness" | "rednessReduction" | "shineControl" | "textureRecovery">;

const overlayOf = (adj: Adjustments): Overlay => ({
  autoLevels: adj.autoLevels,
  autoColor: adj.autoColor,
  skinSmoothing: adj.skinSmoothing,
  blemishRemoval: adj.blemishRemoval,
  underEyeShadows: adj.underEyeShadows,
  skinToneEvenness: adj.skinToneEvenness,
  rednessReduction: adj.rednessReduction,
  shineControl: adj.shineControl,
  textureRecovery: adj.textureRecovery,
});

/** The base adjustments: the chosen preset with the toggles and the skin sliders laid over it. */
export const baseAdjustmentsOf = (preset: Adjustments, overlay: Overlay): Adjustments => normalizeAdjustments({ ...preset, ...overlay });

const sameAdjustments = (a: Adjustments, b: Adjustments) => JSON.stringify(a) === JSON.stringify(b);

export function ConfigStep({ back, next }: { back: string; next: string }) {
  const flow = useEsteiraFlow();
  const { state, update, pipeline, tenant } = flow;
  const services = useServices();
  const { notify } = useToast();
  // The built-ins, then the business's presets (loaded once; the built-ins alone when that fails).
  const [company, setCompany] = useState<EsteiraPreset[] | null>(null);
  useEffect(() => {
    const controller = new AbortController();
    listFotoPresets(services.api, controller.signal)
      .then((list) => setCompany(list.map(toEditorPreset).map((p) => ({ id: p.id, name: p.name, adj: p.adj, escopo: p.escopo, origem: p.origem ?? "", canEdit: p.canEdit }))))
      .catch(() => !controller.signal.aborted && setCompany([]));
    return () => controller.abort();
  }, [services.api]);
  const presets: readonly EsteiraPreset[] = useMemo(() => [...BUILTIN_PRESETS, ...(company ?? [])], [company]);
  const [presetId, setPresetId] = useState<string | number>(state.presetId || "builtin.niveis");
  const [overlay, setOverlay] = useState<Overlay>(() => overlayOf(state.baseAdj));
  const [quality, setQuality] = useState(state.exportQuality);
  const [samples, setSamples] = useState<Record<string, string>>({});

  const chosen = presets.find((p) => p.id === presetId) ?? presets.find((p) => p.id === "builtin.niveis")!;
  const base = useMemo(() => baseAdjustmentsOf(chosen.adj, overlay), [chosen, overlay]);

  // The samples: the flow's first photo rendered plain once, then every preset over it.
  const sample = state.fotos.find((f) => f.urlThumbnail) ?? state.fotos[0];
  const sampleKey = sample ? `${sample.selecaoFotoId}:${sample.urlThumbnail ?? ""}` : "";
  useEffect(() => {
    if (!sample) return;
    const pool = renderPoolOf(services);
    const urls: string[] = [];
    let live = true;
    void (async () => {
      try {
        // The thumbnail is enough for a 480-pixel sample; the original when it cannot be had.
        let source: Blob | null = null;
        if (sample.urlThumbnail) {
          source = await flow.sourceDeps.downloadImage(sample.urlThumbnail).then(flow.sourceDeps.fetchBlob).catch(() => null);
        }
        source ??= await loadSource(flow, sample);
        const plain = await pool.run({
          blob: source, adj: { ...DEFAULT_ADJUSTMENTS, autoLevels: false, autoColor: false }, auto: null, maxEdge: 480, quality: 0.85, wantBefore: false,
        });
        for (const preset of presets) {
          if (!live) return;
          const shown = await pool.run({ blob: plain.after, adj: preset.adj, auto: null, maxEdge: 480, quality: 0.82, wantBefore: false });
          if (!live) return;
          const url = URL.createObjectURL(shown.after);
          urls.push(url);
          setSamples((s) => ({ ...s, [String(preset.id)]: url }));
        }
      } catch {
        // Samples are a help; the list works without them.
      }
    })();
    return () => {
      live = false;
      for (const url of urls) URL.revokeObjectURL(url);
      setSamples({});
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a new run per sample photo and preset list
  }, [sampleKey, presets]);

  const count = state.fotos.filter((f) => f.decisao !== "excluir").length;
  const nav = useMemo(
    () => ({
      back: () => update((s) => ({ ...s, step: back })),
      primary: {
        label: `Processar ${count} foto(s)`,
        disabled: count === 0,
        onClick: () => {
          if (!sameAdjustments(base, state.baseAdj)) for (const f of state.fotos) if (!f.adj) pipeline.invalidate(f.selecaoFotoId);
          update((s) => ({ ...s, presetId: chosen.id, baseAdj: base, exportQuality: quality, step: next }));
          updateEsteiraPrefs(services.storage.local, tenant, (prefs) => ({
            ...prefs,
            presetId: chosen.id,
            baseAdj: base,
            exportQuality: quality,
            notificar: state.notificar,
            ultimasPastas: prefs.ultimasPastas ?? state.pastas,
          }));
          notify("Configuração da esteira salva para as próximas edições.", "success");
        },
      },
    }),
    [back, next, count, base, chosen, quality, state, pipeline, update, services, tenant, notify],
  );
  useEsteiraNav(nav);

  const choosePreset = (preset: EsteiraPreset) => {
    setPresetId(preset.id);
    // The preset's skin values go to the sliders; the two toggles stay as they are.
    setOverlay((o) => ({ ...overlayOf(preset.adj), autoLevels: o.autoLevels, autoColor: o.autoColor }));
  };

  return (
    <div className="esteira-step-body">
      <h2 className="esteira-step-title">Edição automática</h2>
      <p className="esteira-step-intro">
        Escolha o preset base aplicado a todas as fotos. Cada exemplo mostra o preset aplicado sobre uma foto desta seleção. Os auto-ajustes analisam cada foto individualmente (exposição e cor) por cima do preset. Exceções podem ser ajustadas foto a foto na revisão.
      </p>
      <div className="esteira-config">
        <section>
          <h3>Preset base</h3>
          {company === null && <p className="esteira-muted">Carregando presets da empresa…</p>}
          <div className="esteira-presets">
            {presets.map((p) => (
              <button key={String(p.id)} type="button" aria-pressed={p.id === chosen.id}
                className={p.id === chosen.id ? "esteira-preset is-chosen" : "esteira-preset"} onClick={() => choosePreset(p)}>
                <span className="esteira-preset-img">{samples[String(p.id)] ? <img src={samples[String(p.id)]} alt="" /> : null}</span>
                <span className="esteira-preset-name">
                  <span className="esteira-preset-marks">
                    <small className="esteira-mark">{p.escopo === "builtin" ? "Padrão" : p.escopo === "tenant" ? "Empresa" : "Pessoal"}</small>
                    {p.origem === "lightroom" && <small className="esteira-mark">Lightroom</small>}
                  </span>
                  {p.name}
                </span>
              </button>
            ))}
          </div>
        </section>
        <aside className="esteira-side panel">
          <h3>Auto-ajustes por foto</h3>
          <label className="esteira-toggle">
            <input type="checkbox" checked={overlay.autoLevels} onChange={(e) => setOverlay((o) => ({ ...o, autoLevels: e.target.checked }))} />
            <span><strong>Níveis automáticos</strong><small>Corrige exposição/contraste de cada foto. Não altera a cor.</small></span>
          </label>
          <label className="esteira-toggle">
            <input type="checkbox" checked={overlay.autoColor} onChange={(e) => setOverlay((o) => ({ ...o, autoColor: e.target.checked }))} />
            <span><strong>Cor automática</strong><small>Balanço de branco automático, pode esquentar/esfriar a foto.</small></span>
          </label>
          <h3>Qualidade do export</h3>
          <select className="input" value={quality} onChange={(e) => setQuality(Number(e.target.value))} aria-label="Qualidade do export">
            {EXPORT_QUALITIES.map((q) => <option key={q.value} value={q.value}>{q.label}</option>)}
          </select>
          <h3>Retoque de pele</h3>
          {SKIN_SLIDERS.map(([key, label]) => (
            <label key={key} className="esteira-slider">
              <span>{label}<output>{overlay[key as keyof Overlay] as number}</output></span>
              <input type="range" min={0} max={100} step={1} value={overlay[key as keyof Overlay] as number}
                onDoubleClick={() => setOverlay((o) => ({ ...o, [key]: 0 }))}
                onChange={(e) => setOverlay((o) => ({ ...o, [key]: Number(e.target.value) }))} />
            </label>
          ))}
        </aside>
      </div>
    </div>
  );
}
