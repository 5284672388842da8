// Invitation flow, second step: who goes into this batch, which photo each one uses, and the name
// printed on it.

import { useMemo, useState } from "react";
import { baseName, initials } from "../../lib/format";
import { useImaging } from "../../imaging";
import { Img, Modal, useToast } from "../../ui";
import { useEsteiraFlow } from "../flow";
import { useEsteiraNav } from "../nav";
import { nomeImpresso, withMainPhoto, withNomes } from "./items";
import { useLocalPhotos } from "./localPhotos";
import { itensOf, withItem } from "./stateItems";
import type { ConviteItem } from "./types";
import "./convite.css";
import { messageOf } from "./errors";

const IMAGE_EXTENSIONS = ["jpg", "jpeg", "png", "webp", "JPG", "JPEG", "PNG", "WEBP"];

export function FormandosStep() {
  const { state, update } = useEsteiraFlow();
  const { localImages, native } = useImaging();
  const { notify } = useToast();
  const [busca, setBusca] = useState("");
  const [editando, setEditando] = useState<ConviteItem | null>(null);
  const itens = itensOf(state);
  const termo = busca.trim().toLowerCase();
  const visiveis = useMemo(
    () => itens.filter((i) => !termo || i.formandoNome.toLowerCase().includes(termo) || (i.nomeConvite ?? "").toLowerCase().includes(termo)),
    [itens, termo],
  );
  const incluidos = itens.filter((i) => i.incluir !== false).length;
  // Picked files show once they are allowed again (after a restart).
  const locais = useLocalPhotos(itens);

  const change = (id: string, fn: (item: ConviteItem) => ConviteItem) => update((s) => withItem(s, id, fn));
  const marcarTodos = (incluir: boolean) =>
    update((s) => ({ ...s, convite: { ...s.convite, itens: itensOf(s).map((i) => ({ ...i, incluir })) } }));

  async function escolherFoto(item: ConviteItem) {
    try {
      const chosen = await native.openDialog({
        multiple: false, title: `Foto de ${item.formandoNome}`, filters: [{ name: "Imagens", extensions: IMAGE_EXTENSIONS }],
      });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (!path) return;
      // The asset scheme serves only files the window allowed.
      await localImages.authorize([path]);
      const url = localImages.toAssetUrl(path);
      change(item.id, (i) => ({
        ...i,
        incluir: true,
        fotos: [{ fotoId: -Date.now(), nomeArquivo: baseName(path), url, thumbUrl: url, localPath: path, origem: "local" }, ...i.fotos],
      }));
      notify(`Foto de ${item.formandoNome} definida a partir do arquivo.`, "success");
    } catch (e) {
      notify(messageOf(e) || "Não foi possível abrir a imagem.", "error");
    }
  }

  const nav = useMemo(
    () => ({
      back: () => update((s) => ({ ...s, step: "turma" })),
      primary: {
        label: `Continuar com ${incluidos} convite(s)`,
        disabled: incluidos === 0,
        ...(incluidos === 0 ? { title: "Inclua pelo menos um formando" } : {}),
        onClick: () => update((s) => ({ ...s, step: "layout" })),
      },
    }),
    [incluidos, update],
  );
  useEsteiraNav(nav);

  return (
    <div className="esteira-step-body">
      <h2 className="esteira-step-title">Formandos do lote</h2>
      <p className="esteira-step-intro">
        {itens.length} formando(s) de {state.convite.turmaNome || "turma"} com foto de convite. Desmarque quem não deve sair agora, escolha a foto quando houver mais de uma e ajuste o nome impresso.
      </p>
      <div className="convite-toolbar">
        <input className="input esteira-search" type="search" placeholder="Buscar formando…" value={busca}
          onChange={(e) => setBusca(e.target.value)} aria-label="Buscar formando" />
        <span className="esteira-pill">{incluidos} de {itens.length} selecionado(s)</span>
        <button type="button" className="btn btn--ghost btn--small" onClick={() => marcarTodos(true)}>Marcar todos</button>
        <button type="button" className="btn btn--ghost btn--small" onClick={() => marcarTodos(false)}>Desmarcar todos</button>
      </div>
      <div className="convite-formandos">
        {visiveis.map((item) => (
          <FormandoCard key={item.id} item={item} pronto={locais.ready}
            onToggle={() => change(item.id, (i) => ({ ...i, incluir: i.incluir === false }))}
            onMain={(fotoId) => change(item.id, (i) => withMainPhoto(i, fotoId))}
            onNome={() => setEditando(item)}
            onFoto={() => void escolherFoto(item)} />
        ))}
      </div>
      {editando && (
        <NomeDialog item={editando} onClose={() => setEditando(null)}
          onSave={(nomeConvite, nome) => {
            change(editando.id, (i) => withNomes(i, nomeConvite, nome));
            setEditando(null);
          }} />
      )}
    </div>
  );
}

function FormandoCard({ item, pronto, onToggle, onMain, onNome, onFoto }: {
  item: ConviteItem; pronto: boolean; onToggle: () => void; onMain: (fotoId: number) => void; onNome: () => void; onFoto: () => void;
}) {
  const incluido = item.incluir !== false;
  const principal = item.fotos[0];
  const impresso = nomeImpresso(item);
  const fotos = item.fotos.length > 0 ? `${item.fotos.length} foto(s)` : "sem foto — escolha um arquivo";
  return (
    <div className={incluido ? "convite-formando panel" : "convite-formando panel is-excluded"}>
      <button type="button" className="convite-formando__thumb" title={incluido ? "Tirar do lote" : "Colocar no lote"}
        aria-pressed={incluido} onClick={onToggle}>
        <Img src={principal?.localPath && !pronto ? null : (principal?.thumbUrl ?? principal?.url ?? null)} alt="" loading="lazy"
          fallback={<span className="convite-initials">{initials(item.formandoNome)}</span>} />
        <span className="convite-formando__check" aria-hidden="true">{incluido ? "✓" : ""}</span>
      </button>
      <div className="convite-formando__info">
        <strong title={impresso}>{impresso}</strong>
        {impresso !== item.formandoNome && <small title="Nome cadastrado">{item.formandoNome}</small>}
        <small>{fotos}{item.selecaoId != null ? ` · seleção #${item.selecaoId}` : ""}</small>
        {item.fotos.length > 1 && (
          <div className="convite-minis">
            {item.fotos.map((f, i) => (
              <button key={f.fotoId} type="button" className={i === 0 ? "convite-mini is-main" : "convite-mini"}
                title={i === 0 ? `${f.nomeArquivo} — foto principal` : `Usar ${f.nomeArquivo} como principal`}
                onClick={() => i > 0 && onMain(f.fotoId)}>
                <Img src={f.localPath && !pronto ? null : (f.thumbUrl ?? f.url)} alt={f.nomeArquivo} loading="lazy" />
              </button>
            ))}
          </div>
        )}
        <div className="convite-formando__actions">
          <button type="button" className="btn btn--ghost btn--small" onClick={onNome}>Nome</button>
          <button type="button" className="btn btn--ghost btn--small" title="Usar uma foto do computador para este formando" onClick={onFoto}>Foto</button>
        </div>
      </div>
    </div>
  );
}

function NomeDialog({ item, onSave, onClose }: { item: ConviteItem; onSave: (nomeConvite: string, nome: string) => void; onClose: () => void }) {
  const [nomeConvite, setNomeConvite] = useState(item.overrides.nome_convite ?? item.nomeConvite ?? item.formandoNome);
  const [nome, setNome] = useState(item.overrides.nome ?? item.formandoNome);
  return (
    <Modal title="Nome no convite" onClose={onClose}
      foot={
        <>
          <button type="button" className="btn btn--ghost" onClick={onClose}>Cancelar</button>
          <button type="button" className="btn btn--primary" onClick={() => onSave(nomeConvite, nome)}>Salvar</button>
        </>
      }>
      <div className="convite-form">
        <label className="convite-field">
          <span>Nome do convite — variável {"{nome_convite}"}</span>
          <input className="input" value={nomeConvite} onChange={(e) => setNomeConvite(e.target.value)} autoFocus />
        </label>
        <label className="convite-field">
          <span>Nome completo — variável {"{nome}"}</span>
          <input className="input" value={nome} onChange={(e) => setNome(e.target.value)} />
        </label>
        <p className="esteira-muted">O que você digitar aqui vale só para este formando e substitui o valor vindo da seleção.</p>
      </div>
    </Modal>
  );
}
