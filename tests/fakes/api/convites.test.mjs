// The invitation routes of the fake API: classes and rows per photo origin, templates with their
// art in object storage, the approval's check of each JPEG, and the control port's offline switch.
import assert from "node:assert/strict";
import zlib from "node:zlib";
import { describe, test } from "node:test";
import https from "node:https";
import fs from "node:fs";
import { createFakeApi } from "./core.mjs";
import { createInProcessApi } from "./inprocess.mjs";
import { listenFakeApi } from "./listen.mjs";

const NOW = new Date(2025, 2, 12, 12, 0);
const E = "/api/admin/estudio";

function signedIn(user = "demo") {
  const fake = createInProcessApi({ seed: "demo", now: NOW });
  const { access_token: token, tenant } = fake.signIn(user);
  const headers = { Authorization: `Bearer ${token}`, "X-Tenant-Id": String(tenant.id), "content-type": "application/json" };
  const call = async (method, path, body) => {
    const res = await fake.fetch(`${fake.bases.tier1}${path}`, { method, headers, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
    return { status: res.status, body: await res.json() };
  };
  const get = async (url) => Buffer.from(await (await fake.fetch(url.startsWith("/") ? `${fake.bases.tier1}${url}` : url)).arrayBuffer());
  return { fake, call, get };
}

/** The alpha of pixel (x, y) of an RGBA PNG with one IDAT chunk and unfiltered rows. */
function alphaAt(png, x, y) {
  const width = png.readUInt32BE(16);
  const idat = png.indexOf("IDAT");
  const rows = zlib.inflateSync(png.subarray(idat + 4, idat + 4 + png.readUInt32BE(idat - 4)));
  return rows[y * (width * 4 + 1) + 1 + x * 4 + 3];
}

describe("classes and rows", () => {
  const { call, get } = signedIn();

  test("each origin lists the classes it has rows for", async () => {
    const byOrigin = {};
    for (const origem of ["convite", "selecao", "galeria", "turma"]) {
      const { status, body } = await call("GET", `${E}/convites/turmas?origem=${origem}`);
      assert.equal(status, 200);
      byOrigin[origem] = Object.fromEntries(body.map((t) => [t.turma_codigo, t]));
    }
    const med26 = byOrigin.convite.MED26;
    assert.deepEqual(
      [med26.turma_nome, med26.qtd_formandos, med26.qtd_fotos, med26.qtd_fotos_convite, med26.qtd_formandos_com_foto, med26.template_id],
      ["Medicina 2026", 12, 13, 13, 12, 1]);
    assert.equal(byOrigin.selecao.MED26.qtd_fotos, 36);
    assert.deepEqual(Object.keys(byOrigin.galeria), ["MED25"]);
    assert.equal(byOrigin.turma.MED26.qtd_fotos, 0);
  });

  test("rows: one per photo, one per graduate on request, photos on the CDN host that serve JPEGs", async () => {
    const rows = (await call("GET", `${E}/convites?codigo_turma_id=4`)).body;
    assert.equal(rows.length, 13);
    assert.equal(rows.filter((r) => r.formando_nome === "Ana Souza").length, 2);
    assert.ok(rows.some((r) => r.formando_nome === "Débora O'Neill Castro"));
    assert.ok(rows.every((r) => r.origem === "convite" && r.convite === 1 && r.url_original.startsWith("https://fotos.cdn.localhost:18443/uploads/convites/")));
    const porFormando = (await call("GET", `${E}/convites?codigo_turma_id=4&por_formando=1`)).body;
    assert.equal(porFormando.length, 12);
    for (const url of [rows[0].url_original, rows[0].url_thumbnail]) assert.deepEqual([...(await get(url)).subarray(0, 3)], [0xff, 0xd8, 0xff]);
    const turma = (await call("GET", `${E}/convites?codigo_turma_id=4&origem=turma`)).body;
    assert.ok(turma.length === 12 && turma.every((r) => r.foto_id === null && r.selecao_id !== null));
  });

  test("the gallery origin follows the links and the chosen gallery", async () => {
    const [galeria] = (await call("GET", `${E}/convites/galerias?codigo_turma_id=1`)).body;
    assert.deepEqual([galeria.galeria_nome, galeria.qtd_fotos_vinculadas], ["Colação Medicina 2025", 12]);
    assert.equal((await call("GET", `${E}/convites?codigo_turma_id=1&origem=galeria&galeria_id=${galeria.galeria_id}`)).body.length, 12);
    assert.equal((await call("GET", `${E}/convites?codigo_turma_id=1&origem=galeria&galeria_id=999`)).body.length, 0);
    assert.equal((await call("GET", `${E}/convites?codigo_turma_id=77`)).status, 404);
  });

  test("the class art has two transparent windows in an opaque card", async () => {
    const [template] = (await call("GET", `${E}/convite-templates?codigo_turma_id=4&incluir_globais=0`)).body;
    const png = await get(template.arte_url);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[25]], [1000, 1500, 6]);
    assert.deepEqual([alphaAt(png, 500, 500), alphaAt(png, 500, 1050), alphaAt(png, 5, 5), alphaAt(png, 500, 1300)], [0, 0, 255, 255]);
  });
});

test("the CDN host answers over TLS on the loopback under its own name", async () => {
  const api = createFakeApi({ seed: "demo", now: NOW, bases: { tier1: "http://127.0.0.1:0", midia: "https://fotos.cdn.localhost:0" } });
  const running = await listenFakeApi(api, { tiers: ["tier1", "midia"] });
  try {
    const url = new URL(`${running.listeners.midia}/uploads/convites/artes/medicina-2026.png`);
    assert.equal(url.hostname, "fotos.cdn.localhost");
    const bytes = await new Promise((resolve, reject) => {
      https.get({ host: "127.0.0.1", port: url.port, path: url.pathname, servername: url.hostname, ca: fs.readFileSync(running.ca) }, (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => resolve(Buffer.concat(chunks)));
      }).on("error", reject);
    });
    assert.deepEqual([...bytes.subarray(1, 4)], [0x50, 0x4e, 0x47]);
  } finally {
    await running.close();
  }
});

describe("templates", () => {
  test("create, list by class with or without the company models, update and delete", async () => {
    const { call } = signedIn();
    const layout = { version: 1, nome: "Teste" };
    const created = await call("POST", `${E}/convite-templates`, { nome: "Teste", codigo_turma_id: 4, layout, arte_url: null });
    assert.equal(created.status, 201);
    const id = created.body.id;
    const names = async (query) => (await call("GET", `${E}/convite-templates${query}`)).body.map((t) => t.nome).sort();
    assert.deepEqual(await names("?codigo_turma_id=4"), ["Convite Medicina 2026", "Modelo clássico", "Teste"]);
    assert.deepEqual(await names("?codigo_turma_id=4&incluir_globais=0"), ["Convite Medicina 2026", "Teste"]);
    assert.deepEqual(await names("?codigo_turma_id=2"), ["Modelo clássico"]);
    assert.equal((await call("PUT", `${E}/convite-templates/${id}`, { nome: "Renomeado", codigo_turma_id: null })).status, 200);
    const saved = (await call("GET", `${E}/convite-templates`)).body.find((t) => t.id === id);
    assert.deepEqual([saved.nome, saved.codigo_turma_id, saved.turma_nome, saved.layout], ["Renomeado", null, null, layout]);
    assert.equal((await call("DELETE", `${E}/convite-templates/${id}`)).status, 200);
    assert.equal((await call("DELETE", `${E}/convite-templates/${id}`)).status, 404);
    for (const [body, status] of [[{ layout }, 400], [{ nome: "x", layout: "texto" }, 422], [{ nome: "x", codigo_turma_id: 99 }, 404]]) {
      assert.equal((await call("POST", `${E}/convite-templates`, body)).status, status, JSON.stringify(body));
    }
  });

  test("the art's data URL becomes a stored object served at the answered address", async () => {
    const { call, get } = signedIn();
    const bytes = zlib.deflateSync(Buffer.from("arte de teste"));
    const { status, body } = await call("POST", `${E}/convite-templates/arte`, {
      arquivo: `data:image/png;base64,${bytes.toString("base64")}`, filename: "Convite Direito", largura: 10, altura: 15,
    });
    assert.equal(status, 200);
    assert.match(body.s3_key, /^convites\/artes\/1\/.+-Convite_Direito\.png$/);
    assert.deepEqual(await get(body.url), bytes);
    for (const arquivo of ["data:image/png;base64,AAA=AAA=", "data:text/plain;base64,AAAA", "não é data URL"]) {
      assert.equal((await call("POST", `${E}/convite-templates/arte`, { arquivo })).status, 422, arquivo);
    }
  });
});

describe("generated invitations and approval", () => {
  test("the approval takes whole base64 JPEGs and reports each broken one", async () => {
    const { fake, call } = signedIn();
    const jpeg = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 4, 5, 6]);
    const [a, b, c] = fake.world.where("formandos", (f) => f.codigo_turma_id === 4);
    // Two halves encoded apart put a "=" in the middle: the server refuses that file.
    const chunked = jpeg.subarray(0, 4).toString("base64") + jpeg.subarray(4).toString("base64");
    const item = (f, arquivo) => ({ formando_id: f.id, formando_nome: f.nome_completo, nome_arquivo: "x.jpg", arquivo, mime_type: "image/jpeg" });
    const { status, body } = await call("POST", `${E}/convites/aprovacao`, {
      codigo_turma_id: 4, template_id: 1, titulo: "Convite", instrucoes: null, data_limite: null, notificar_push: true,
      itens: [item(a, jpeg.toString("base64")), item(b, chunked), item(c, Buffer.from("png").toString("base64"))],
    });
    assert.equal(status, 201);
    assert.deepEqual([body.enviados, body.notificados, body.falhas.map((f) => [f.formando_id, f.erro])],
      [1, 1, [[b.id, "Imagem inválida."], [c.id, "Imagem inválida."]]]);
    assert.equal((await call("POST", `${E}/convites/aprovacao`, { itens: [] })).status, 422);
    assert.deepEqual((await call("POST", `${E}/convites/gerados`, { itens: [{ destino: "pdf", arquivo: "c.pdf" }] })).body, { registrados: 1 });
    assert.equal(fake.world.conviteState.gerados[0].arquivo, "c.pdf");
  });
});

describe("control port", () => {
  test("adds a class of numbered graduates with originals of a given size", async () => {
    const { fake, call, get } = signedIn();
    const { turma } = fake.control("POST", "/convites", { turma: { nome: "Bench 2026", quantidade: 3, tamanhoFoto: "1600x1200" } }).value;
    const rows = (await call("GET", `${E}/convites?codigo_turma_id=${turma.id}`)).body;
    assert.deepEqual(rows.map((r) => r.formando_nome), ["Formando 1 da Silva", "Formando 2 da Silva", "Formando 3 da Silva"]);
    const jpeg = await get(rows[0].url_original);
    const sof = jpeg.indexOf(Buffer.from([0xff, 0xc0]));
    assert.deepEqual([jpeg.readUInt16BE(sof + 7), jpeg.readUInt16BE(sof + 5)], [1600, 1200]);
  });

  test("closes every invitation request until switched back, and nothing else", async () => {
    const { fake, call } = signedIn();
    assert.deepEqual(fake.control("POST", "/convites", { offline: true }).value, { offline: true });
    fake.fault({ action: "status", status: 500, match: "/api/health" });
    await assert.rejects(call("GET", `${E}/convite-templates`), TypeError);
    await assert.rejects(call("GET", `${E}/convites/turmas`), TypeError);
    assert.equal((await call("GET", `${E}/selecoes`)).status, 200);
    assert.deepEqual(fake.control("POST", "/convites", { offline: false }).value, { offline: false });
    assert.equal((await call("GET", `${E}/convite-templates`)).status, 200);
    // Other faults are left in place.
    assert.equal(fake.control("GET", "/faults").value.length, 1);
  });
});
