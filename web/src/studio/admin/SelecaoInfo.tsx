// The first tab of a selection's administration: its data, the products of the graduate's order,
// the payments received and a plan of installments. Side loads fail silently and keep what was
// there; every change reports itself in a toast and then tells the caller.

import { useEffect, useState, type ReactNode } from "react";
import { useLoad } from "../../lib/useLoad";
import { Icon, Spinner, useToast } from "../../ui";
import type { Fotografo, Id, ProdutoDisponivel, ResumoPagamentos, Selecao, SelecaoProduto, Vendedor } from "../types";
import { FOTOS_INCLUSAS_INVALIDAS, parseFotosInclusas } from "../shared/fotosInclusas";
import { messageOf, useStudioApi } from "../shared/hooks";
import { checkPlano, formatBRL, moneyField, oneMonthLater, parseMoneyBR } from "../shared/money";
import { dayMonthYear, localIsoDate } from "../shared/periodo";
import { AddFoot, Field, FormCard, PersonSelect } from "../shared/ui";
import "../studio.css";

export const FORMAS_PAGAMENTO: Readonly<Record<string, string>> = {
  dinheiro: "Dinheiro",
  pix: "PIX",
  credito: "Cartão de Crédito",
  cartao: "Cartão",
  debito: "Cartão de Débito",
  boleto: "Boleto",
  transferencia: "Transferência",
  outro: "Outro",
};
const FORMAS_RECEBIMENTO = ["dinheiro", "pix", "credito", "debito", "boleto", "transferencia", "outro"];
const FORMAS_PARCELAS = ["pix", "boleto", "credito", "dinheiro"];

const formaLabel = (forma: string) => (Object.hasOwn(FORMAS_PAGAMENTO, forma) ? FORMAS_PAGAMENTO[forma] : forma);

/** The note without the prefix the server puts on receipts typed in by hand. */
export const receiptNote = (note: string | null | undefined) => (note ?? "").replace(/^\[Recebimento manual\]\s*/, "");

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const idOrNull = (value: string): number | null => (value === "" ? null : Number(value));
const sameId = (a: Id | null | undefined, b: Id | null | undefined) => a !== null && a !== undefined && String(a) === String(b);

/** A choice among the given ways of payment, by their labels. */
function FormaSelect({ formas, value, onChange }: { formas: readonly string[]; value: string; onChange: (value: string) => void }) {
  return (
    <Field label="Forma" size="narrow">
      <select className="input" value={value} onChange={(e) => onChange(e.target.value)}>
        {formas.map((f) => (
          <option key={f} value={f}>
            {formaLabel(f)}
          </option>
        ))}
      </select>
    </Field>
  );
}

/** A card's table: its column heads, an empty head over the actions, and its rows. */
function Table({ heads, children }: { heads: readonly string[]; children: ReactNode }) {
  return (
    <table className="seld-table">
      <thead>
        <tr>
          {heads.map((h) => (
            <th key={h}>{h}</th>
          ))}
          <th />
        </tr>
      </thead>
      <tbody>{children}</tbody>
    </table>
  );
}

const NO_FOTOGRAFOS: Fotografo[] = [];
const NO_VENDEDORES: Vendedor[] = [];
const NO_DISPONIVEIS: ProdutoDisponivel[] = [];
const NO_PRODUTOS: SelecaoProduto[] = [];

export function SelecaoInfo({ selecao, onChanged }: { selecao: Selecao; onChanged?: (() => void | Promise<void>) | undefined }) {
  const studio = useStudioApi();
  const toast = useToast();
  const id = selecao.id;
  const fotografos = useLoad((signal) => studio.listFotografos({ signal }), [studio]).data ?? NO_FOTOGRAFOS;
  const vendedores = useLoad((signal) => studio.listVendedores({ signal }), [studio]).data ?? NO_VENDEDORES;
  const disponiveis = useLoad((signal) => studio.listProdutosDisponiveis(id, { signal }), [studio, id]).data ?? NO_DISPONIVEIS;
  const produtosLoad = useLoad((signal) => studio.listSelecaoProdutos(id, { signal }), [studio, id]);
  const produtos = produtosLoad.data ?? NO_PRODUTOS;
  const reloadProdutos = produtosLoad.reload;
  const pagamentosLoad = useLoad<ResumoPagamentos | null>((signal) => studio.listPagamentos(id, { signal }), [studio, id]);
  const pagamentos = pagamentosLoad.data ?? null;
  const reloadPagamentos = pagamentosLoad.reload;

  const changed = async () => {
    await onChanged?.();
  };

  return (
    <div className="seld-info">
      <Dados selecao={selecao} fotografos={fotografos} vendedores={vendedores} onSaved={changed} />
      <Produtos
        produtos={produtos}
        disponiveis={disponiveis}
        onRemove={async (item) => {
          try {
            await studio.removeSelecaoProduto(id, item.id);
            toast.notify("Produto removido.", "success");
            reloadProdutos();
            await changed();
          } catch {
            toast.notify("Erro ao remover produto.", "error");
          }
        }}
        onAdd={async (novo) => {
          try {
            await studio.addSelecaoProduto(id, novo);
          } catch {
            toast.notify("Erro ao adicionar produto.", "error");
            return false;
          }
          toast.notify("Produto adicionado.", "success");
          reloadProdutos();
          await changed();
          return true;
        }}
      />
      <Recebimentos
        selecaoId={id}
        resumo={pagamentos}
        onChange={async () => {
          reloadPagamentos();
          await changed();
        }}
      />
      <Parcelas
        selecao={selecao}
        onDone={async () => {
          reloadPagamentos();
          await changed();
        }}
      />
    </div>
  );
}

function Dados({ selecao, fotografos, vendedores, onSaved }: {
  selecao: Selecao;
  fotografos: Fotografo[];
  vendedores: Vendedor[];
  onSaved: () => Promise<void>;
}) {
  const studio = useStudioApi();
  const toast = useToast();
  const [dataLimite, setDataLimite] = useState((selecao.data_limite ?? "").slice(0, 10));
  const [fotografo, setFotografo] = useState(selecao.fotografo_id == null ? "" : String(selecao.fotografo_id));
  const [vendedor, setVendedor] = useState(selecao.vendedor_id == null ? "" : String(selecao.vendedor_id));
  const [qtd, setQtd] = useState(selecao.qtd_fotos_inclusas == null ? "" : String(selecao.qtd_fotos_inclusas));
  const [obs, setObs] = useState(selecao.observacoes ?? "");
  const [saving, setSaving] = useState(false);

  const save = async () => {
    const n = parseFotosInclusas(qtd);
    if (n === undefined) return toast.notify(FOTOS_INCLUSAS_INVALIDAS, "error");
    setSaving(true);
    try {
      await studio.updateSelecao(selecao.id, {
        data_limite: dataLimite || null,
        fotografo_id: idOrNull(fotografo),
        vendedor_id: idOrNull(vendedor),
        qtd_fotos_inclusas: n,
        observacoes: obs,
      });
      toast.notify("Dados da seleção salvos.", "success");
      await onSaved();
    } catch (error) {
      toast.notify(messageOf(error, "Erro ao salvar os dados."), "error");
    } finally {
      setSaving(false);
    }
  };

  return (
    <FormCard
      title="Dados da seleção"
      aside={
        <button type="button" className="btn btn--primary btn--sm" disabled={saving} onClick={() => void save()}>
          {saving && <Spinner size={14} />}Salvar
        </button>
      }
    >
      <div className="seld-grid">
        <Field label="Data limite de seleção">
          <input type="date" className="input" value={dataLimite} onChange={(e) => setDataLimite(e.target.value)} />
        </Field>
        <PersonSelect label="Fotógrafo" value={fotografo} onChange={setFotografo} people={fotografos} none="— Sem fotógrafo —" />
        <PersonSelect label="Vendedor" value={vendedor} onChange={setVendedor} people={vendedores} none="— Sem vendedor —" />
        <Field label="Qtd. de fotos inclusas" note="(opcional)">
          <input type="number" min={0} className="input" placeholder="Padrão do serviço" value={qtd} onChange={(e) => setQtd(e.target.value)} />
        </Field>
        <Field label="Observações" size="wide">
          <textarea className="input seld-textarea" rows={2} value={obs} onChange={(e) => setObs(e.target.value)} />
        </Field>
      </div>
    </FormCard>
  );
}

type NovoProduto = { produto_id: Id; variacao_id: Id | null; quantidade: number; preco_unitario: number; observacoes: string | null };

function Produtos({ produtos, disponiveis, onRemove, onAdd }: {
  produtos: SelecaoProduto[];
  disponiveis: ProdutoDisponivel[];
  onRemove: (item: SelecaoProduto) => Promise<void>;
  onAdd: (novo: NovoProduto) => Promise<boolean>;
}) {
  const toast = useToast();
  const [asking, setAsking] = useState<Id | null>(null);
  const [produtoId, setProdutoId] = useState("");
  const [variacaoId, setVariacaoId] = useState("");
  const [qtd, setQtd] = useState("1");
  const [preco, setPreco] = useState("");
  const [obs, setObs] = useState("");
  const [adding, setAdding] = useState(false);
  const produto = disponiveis.find((p) => String(p.id) === produtoId);
  const variacoes = produto?.variacoes ?? [];
  const total = produtos.reduce((sum, p) => sum + num(p.preco_total), 0);
  const quantidade = Math.max(1, Math.trunc(Number(qtd)) || 1);
  const unit = parseMoneyBR(preco);

  const chooseProduto = (value: string) => {
    setProdutoId(value);
    setVariacaoId("");
    const p = disponiveis.find((d) => String(d.id) === value);
    setPreco(moneyField(p?.preco_base ?? p?.preco ?? null));
  };
  const chooseVariacao = (value: string) => {
    setVariacaoId(value);
    const v = variacoes.find((x) => String(x.id) === value);
    if (v && num(v.preco) > 0) setPreco(moneyField(v.preco));
  };
  const add = async () => {
    if (!produto) return toast.notify("Selecione um produto.", "error");
    if (unit === null || unit < 0) return toast.notify("Preço inválido.", "error");
    setAdding(true);
    const ok = await onAdd({
      produto_id: produto.id,
      variacao_id: variacaoId === "" ? null : (variacoes.find((v) => String(v.id) === variacaoId)?.id ?? null),
      quantidade,
      preco_unitario: unit,
      observacoes: obs.trim() || null,
    });
    setAdding(false);
    if (ok) {
      setProdutoId("");
      setVariacaoId("");
      setQtd("1");
      setPreco("");
      setObs("");
    }
  };

  return (
    <FormCard title="Produtos do pedido" aside={total > 0 && <strong>Total: {formatBRL(total)}</strong>}>
      {produtos.length === 0 ? (
        <p className="st-muted">Nenhum produto adicionado.</p>
      ) : (
        <Table heads={["Produto", "Variação", "Qtd", "Unitário", "Total"]}>
          {produtos.map((item) => (
            <tr key={String(item.id)}>
              <td>
                {item.produto_nome || `#${item.produto_id}`}
                {item.observacoes ? ` · ${item.observacoes}` : ""}
              </td>
              <td>{item.variacao_nome ?? ""}</td>
              <td>{item.quantidade}</td>
              <td>{formatBRL(item.preco_unitario)}</td>
              <td>{formatBRL(item.preco_total)}</td>
              <td className="seld-table__act">
                {sameId(asking, item.id) ? (
                  <>
                    <button type="button" className="btn btn--danger btn--sm" onClick={() => void onRemove(item).then(() => setAsking(null))}>
                      Sim
                    </button>
                    <button type="button" className="btn btn--ghost btn--sm" onClick={() => setAsking(null)}>
                      Não
                    </button>
                  </>
                ) : (
                  <button type="button" className="btn btn--ghost btn--sm" onClick={() => setAsking(item.id)}>
                    Remover
                  </button>
                )}
              </td>
            </tr>
          ))}
        </Table>
      )}
      <div className="seld-grid seld-grid--add">
        <Field label="Produto">
          <select className="input" value={produtoId} onChange={(e) => chooseProduto(e.target.value)}>
            <option value="">{"— Selecione —"}</option>
            {disponiveis.map((p) => (
              <option key={String(p.id)} value={String(p.id)}>
                {p.nome}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Variação">
          <select className="input" value={variacaoId} disabled={variacoes.length === 0} onChange={(e) => chooseVariacao(e.target.value)}>
            <option value="">{variacoes.length === 0 ? "— Sem variação —" : "— Nenhuma —"}</option>
            {variacoes.map((v) => (
              <option key={String(v.id)} value={String(v.id)}>
                {v.nome}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Qtd." size="narrow">
          <input type="number" min={1} className="input" value={qtd} onChange={(e) => setQtd(e.target.value)} />
        </Field>
        <Field label="Preço unit. (R$)" size="narrow">
          <input className="input" inputMode="decimal" value={preco} onChange={(e) => setPreco(e.target.value)} />
        </Field>
        <Field label="Observações" note="(opcional)" size="wide">
          <input className="input" placeholder="Observações sobre o item" value={obs} onChange={(e) => setObs(e.target.value)} />
        </Field>
      </div>
      <AddFoot
        left={<span>Total: {formatBRL(unit === null ? 0 : quantidade * unit)}</span>}
        busy={adding}
        label="Adicionar"
        onClick={() => void add()}
      />
    </FormCard>
  );
}

function Recebimentos({ selecaoId, resumo, onChange }: { selecaoId: Id; resumo: ResumoPagamentos | null; onChange: () => Promise<void> }) {
  const studio = useStudioApi();
  const toast = useToast();
  const [valor, setValor] = useState("");
  const [data, setData] = useState(() => localIsoDate(new Date()));
  const [forma, setForma] = useState("dinheiro");
  const [obs, setObs] = useState("");
  const [saving, setSaving] = useState(false);
  const total = num(resumo?.valor_total);
  const saldo = num(resumo?.saldo);

  // The balance is offered as the value once per load, while the field is empty.
  useEffect(() => {
    if (saldo > 0) setValor((v) => (v === "" ? moneyField(saldo) : v));
  }, [resumo, saldo]);

  const register = async () => {
    const v = parseMoneyBR(valor);
    if (v === null || !(v > 0)) return toast.notify("Informe um valor válido.", "error");
    setSaving(true);
    try {
      await studio.addPagamento(selecaoId, { valor: v, data_pagamento: data || null, forma_pagamento: forma, observacoes: obs.trim() || null });
    } catch {
      setSaving(false);
      return toast.notify("Erro ao registrar recebimento.", "error");
    }
    setSaving(false);
    toast.notify("Recebimento registrado.", "success");
    setValor("");
    setObs("");
    await onChange();
  };

  const remove = async (pagamentoId: Id) => {
    try {
      await studio.removePagamento(selecaoId, pagamentoId);
    } catch {
      return toast.notify("Erro ao remover recebimento.", "error");
    }
    toast.notify("Recebimento removido.", "success");
    await onChange();
  };

  const recebimentos = resumo?.recebimentos ?? [];
  return (
    <FormCard title="Recebimentos">
      <div className="seld-chips">
        {total > 0 && <span className="seld-money">Valor total <strong>{formatBRL(total)}</strong></span>}
        <span className="seld-money">Recebido via app <strong>{formatBRL(resumo?.total_app)}</strong></span>
        <span className="seld-money">Recebido manual <strong>{formatBRL(resumo?.total_manual)}</strong></span>
        {total > 0 && (
          <span className={saldo > 0 ? "seld-money seld-money--error" : "seld-money"}>
            Saldo <strong>{formatBRL(saldo)}</strong>
          </span>
        )}
      </div>
      {recebimentos.length > 0 && (
        <Table heads={["Data", "Forma", "Valor", "Observação"]}>
          {recebimentos.map((r) => (
            <tr key={String(r.id)}>
              <td>{dayMonthYear(r.data_pagamento)}</td>
              <td>{formaLabel(r.forma_pagamento)}</td>
              <td>{formatBRL(r.valor)}</td>
              <td>{receiptNote(r.observacoes)}</td>
              <td className="seld-table__act">
                <button type="button" className="icon-btn" title="Remover" aria-label="Remover recebimento" onClick={() => void remove(r.id)}>
                  <Icon name="Delete" size={14} />
                </button>
              </td>
            </tr>
          ))}
        </Table>
      )}
      <div className="seld-grid seld-grid--add">
        <Field label="Valor recebido" size="narrow">
          <input className="input" inputMode="decimal" placeholder="0,00" value={valor} onChange={(e) => setValor(e.target.value)} />
        </Field>
        <Field label="Data" size="narrow">
          <input type="date" className="input" value={data} onChange={(e) => setData(e.target.value)} />
        </Field>
        <FormaSelect formas={FORMAS_RECEBIMENTO} value={forma} onChange={setForma} />
        <Field label="Observação" note="(opcional)" size="wide">
          <input className="input" placeholder="Ex.: sinal" value={obs} onChange={(e) => setObs(e.target.value)} />
        </Field>
      </div>
      <AddFoot busy={saving} label="Registrar recebimento" onClick={() => void register()} />
    </FormCard>
  );
}

function Parcelas({ selecao, onDone }: { selecao: Selecao; onDone: () => Promise<void> }) {
  const studio = useStudioApi();
  const toast = useToast();
  const [valorTotal, setValorTotal] = useState(() => moneyField(selecao.valor_total));
  const [entrada, setEntrada] = useState("");
  const [numParcelas, setNumParcelas] = useState("1");
  const [forma, setForma] = useState("pix");
  const [primeira, setPrimeira] = useState(() => localIsoDate(oneMonthLater(new Date())));
  const [obs, setObs] = useState("");
  const [saving, setSaving] = useState(false);

  const gerar = async () => {
    const checked = checkPlano({ valorTotal, numParcelas, entrada });
    if (!checked.ok) return toast.notify(checked.message, "error");
    setSaving(true);
    let criadas: number;
    try {
      const body = {
        ...checked.plano,
        forma_pagamento: forma,
        ...(primeira ? { data_primeira_parcela: primeira } : {}),
        ...(obs.trim() ? { observacoes: obs.trim() } : {}),
      };
      const answer = await studio.gerarParcelas(selecao.id, body);
      criadas = num(answer?.parcelas_criadas);
    } catch {
      setSaving(false);
      return toast.notify("Erro ao gerar parcelas.", "error");
    }
    setSaving(false);
    toast.notify(`${criadas} parcela(s) gerada(s).`, "success");
    setEntrada("");
    setObs("");
    await onDone();
  };

  return (
    <FormCard title="Gerar parcelas (plano de pagamento)">
      <p className="st-muted seld-note">
        Lança as parcelas no financeiro como <strong>pendente</strong>. As cobranças (PIX/boleto) são geradas depois.
      </p>
      <div className="seld-grid seld-grid--add">
        <Field label="Valor total" size="narrow">
          <input className="input" inputMode="decimal" value={valorTotal} onChange={(e) => setValorTotal(e.target.value)} />
        </Field>
        <Field label="Entrada" note="(opcional)" size="narrow">
          <input className="input" inputMode="decimal" placeholder="0,00" value={entrada} onChange={(e) => setEntrada(e.target.value)} />
        </Field>
        <Field label="Nº de parcelas" size="narrow">
          <input type="number" min={1} max={120} step={1} className="input" value={numParcelas} onChange={(e) => setNumParcelas(e.target.value)} />
        </Field>
        <FormaSelect formas={FORMAS_PARCELAS} value={forma} onChange={setForma} />
        <Field label="1º vencimento" size="narrow">
          <input type="date" className="input" value={primeira} onChange={(e) => setPrimeira(e.target.value)} />
        </Field>
        <Field label="Observação " size="wide">
          <input className="input" placeholder="Ex.: pacote álbum + fotos extras" value={obs} onChange={(e) => setObs(e.target.value)} />
        </Field>
      </div>
      <AddFoot busy={saving} label="Gerar parcelas" onClick={() => void gerar()} />
    </FormCard>
  );
}
