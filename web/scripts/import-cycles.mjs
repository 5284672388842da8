// Counts the import cycles among the page's modules: the value imports of src/ (static imports and
// re-exports that carry a value, and lazy `import()` calls), tests and the testing/ folder left out.
// An import is type-only when it is written `import type` / `export type`, or when every name it
// brings in is marked `type`. Exits with 1 when any folders or files import each other in a circle.
//
//   node scripts/import-cycles.mjs            counts, and the folders and files in cycles
//   node scripts/import-cycles.mjs --static   the same without the lazy imports
//   node scripts/import-cycles.mjs --edges F  the folder-to-folder imports of folder F (with files)
import fs from "node:fs";
import path from "node:path";
import ts from "typescript";

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../src");
const args = process.argv.slice(2);
const withLazy = !args.includes("--static");
const edgesOf = args.includes("--edges") ? args[args.indexOf("--edges") + 1] : null;

const isSource = (file) => /\.(ts|tsx)$/.test(file) && !/\.test\.tsx?$/.test(file) && !file.endsWith(".d.ts");
function walk(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === "testing" && dir === root ? [] : walk(full);
    return isSource(entry.name) ? [full] : [];
  });
}
const files = walk(root);
const known = new Set(files);

function resolve(from, spec) {
  if (!spec.startsWith(".")) return null;
  const base = path.resolve(path.dirname(from), spec);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, path.join(base, "index.ts"), path.join(base, "index.tsx")]) {
    if (known.has(candidate)) return candidate;
  }
  return null;
}

function valueImports(file) {
  const text = fs.readFileSync(file, "utf8");
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, file.endsWith("x") ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const found = [];
  const visit = (node) => {
    if (ts.isImportDeclaration(node) && ts.isStringLiteral(node.moduleSpecifier)) {
      const clause = node.importClause;
      let typeOnly = false;
      if (clause) {
        if (clause.isTypeOnly) typeOnly = true;
        else if (!clause.name && clause.namedBindings && ts.isNamedImports(clause.namedBindings)) {
          const elements = clause.namedBindings.elements;
          typeOnly = elements.length > 0 && elements.every((element) => element.isTypeOnly);
        }
      }
      if (!typeOnly) found.push({ spec: node.moduleSpecifier.text, lazy: false });
    } else if (ts.isExportDeclaration(node) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      let typeOnly = node.isTypeOnly;
      if (!typeOnly && node.exportClause && ts.isNamedExports(node.exportClause)) {
        const elements = node.exportClause.elements;
        typeOnly = elements.length > 0 && elements.every((element) => element.isTypeOnly);
      }
      if (!typeOnly) found.push({ spec: node.moduleSpecifier.text, lazy: false });
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      const [arg] = node.arguments;
      if (arg && ts.isStringLiteralLike(arg)) found.push({ spec: arg.text, lazy: true });
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found.filter((entry) => withLazy || !entry.lazy);
}

const graph = new Map();
for (const file of files) {
  const targets = new Set();
  for (const { spec } of valueImports(file)) {
    const target = resolve(file, spec);
    if (target && target !== file) targets.add(target);
  }
  graph.set(file, targets);
}

// Tarjan's strongly connected components.
function components(nodes, edges) {
  let index = 0;
  const stack = [];
  const info = new Map();
  const result = [];
  const strong = (node) => {
    info.set(node, { index, low: index, onStack: true });
    index++;
    stack.push(node);
    for (const next of edges(node)) {
      if (!info.has(next)) {
        strong(next);
        info.get(node).low = Math.min(info.get(node).low, info.get(next).low);
      } else if (info.get(next).onStack) {
        info.get(node).low = Math.min(info.get(node).low, info.get(next).index);
      }
    }
    if (info.get(node).low === info.get(node).index) {
      const component = [];
      let member;
      do {
        member = stack.pop();
        info.get(member).onStack = false;
        component.push(member);
      } while (member !== node);
      if (component.length > 1) result.push(component);
    }
  };
  for (const node of nodes) if (!info.has(node)) strong(node);
  return result;
}

const rel = (file) => path.relative(root, file);
const folderOf = (file) => {
  const parts = rel(file).split(path.sep);
  return parts.length > 1 ? parts[0] : "(root)";
};

const folderEdges = new Map();
for (const [file, targets] of graph) {
  for (const target of targets) {
    const from = folderOf(file);
    const to = folderOf(target);
    if (from === to) continue;
    if (!folderEdges.has(from)) folderEdges.set(from, new Map());
    const byTarget = folderEdges.get(from);
    if (!byTarget.has(to)) byTarget.set(to, []);
    byTarget.get(to).push(`${rel(file)} -> ${rel(target)}`);
  }
}

if (edgesOf) {
  for (const [to, list] of folderEdges.get(edgesOf) ?? []) {
    console.log(`${edgesOf} -> ${to}`);
    for (const line of list) console.log(`  ${line}`);
  }
  process.exit(0);
}

const folders = [...new Set(files.map(folderOf))];
const folderCycles = components(folders, (folder) => [...(folderEdges.get(folder)?.keys() ?? [])]);
const fileCycles = components(files, (file) => [...graph.get(file)]);
const filesInCycles = fileCycles.reduce((sum, component) => sum + component.length, 0);

console.log(`modules: ${files.length} (${withLazy ? "lazy imports counted" : "static imports only"})`);
console.log(`folders in cycles: ${folderCycles.reduce((sum, c) => sum + c.length, 0)}`);
for (const component of folderCycles) console.log(`  ${component.sort().join(" ")}`);
console.log(`files in cycles: ${filesInCycles} (${fileCycles.length} groups)`);
for (const component of fileCycles) console.log(`  ${component.map(rel).sort().join("\n  ")}\n`);
process.exitCode = folderCycles.length || fileCycles.length ? 1 : 0;
