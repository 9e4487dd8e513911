import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, sep } from "node:path";
import ts from "typescript";

// The page's module graph as the TypeScript compiler reads it: every file under the source
// folder is parsed, and every import it makes (static, type-only, re-export or dynamic) is
// resolved with the compiler's own module resolution and the page's compiler options, so the
// `@/` alias and index files resolve as they do in the build. Imports that leave the folder
// (packages, style sheets) are not part of the graph.

export type ImportKind = "static" | "type" | "dynamic";

export interface ImportEdge {
  /** Both paths relative to the source folder, with forward slashes. */
  from: string;
  to: string;
  kind: ImportKind;
}

export interface ImportGraph {
  files: string[];
  edges: ImportEdge[];
}

const SOURCE = /\.(ts|tsx)$/;

/** The compiler options of a tsconfig file, with its `extends` and `paths` applied. */
export function compilerOptionsOf(tsconfigPath: string): ts.CompilerOptions {
  const read = ts.readConfigFile(tsconfigPath, (path) => ts.sys.readFile(path));
  if (read.error) throw new Error(ts.flattenDiagnosticMessageText(read.error.messageText, "\n"));
  return ts.parseJsonConfigFileContent(read.config, ts.sys, dirname(tsconfigPath)).options;
}

function sourceFiles(folder: string): string[] {
  const found: string[] = [];
  const entries = readdirSync(folder, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name));
  for (const entry of entries) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) found.push(...sourceFiles(path));
    else if (SOURCE.test(entry.name) && !entry.name.endsWith(".d.ts")) found.push(path);
  }
  return found;
}

/** Every module specifier a file names, with how it is imported. */
function specifiersOf(file: ts.SourceFile): { name: string; kind: ImportKind }[] {
  const found: { name: string; kind: ImportKind }[] = [];
  const visit = (node: ts.Node): void => {
    if (ts.isImportDeclaration(node) && ts.isStringLiteral(node.moduleSpecifier)) {
      const typeOnly = node.importClause?.isTypeOnly ?? false;
      found.push({ name: node.moduleSpecifier.text, kind: typeOnly ? "type" : "static" });
    } else if (ts.isExportDeclaration(node) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      found.push({ name: node.moduleSpecifier.text, kind: node.isTypeOnly ? "type" : "static" });
    } else if (
      ts.isCallExpression(node) &&
      node.expression.kind === ts.SyntaxKind.ImportKeyword &&
      node.arguments[0] &&
      ts.isStringLiteralLike(node.arguments[0])
    ) {
      found.push({ name: node.arguments[0].text, kind: "dynamic" });
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument) && ts.isStringLiteral(node.argument.literal)) {
      found.push({ name: node.argument.literal.text, kind: "type" });
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  return found;
}

function slashed(path: string): string {
  return path.split(sep).join("/");
}

/** The graph of the modules under `folder`. */
export function importGraph(folder: string, options: ts.CompilerOptions): ImportGraph {
  const paths = sourceFiles(folder);
  const inside = new Set(paths);
  const cache = ts.createModuleResolutionCache(folder, (name) => name, options);
  const edges: ImportEdge[] = [];
  for (const path of paths) {
    const text = readFileSync(path, "utf8");
    const kind = path.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
    const file = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, false, kind);
    for (const specifier of specifiersOf(file)) {
      const resolved = ts.resolveModuleName(specifier.name, path, options, ts.sys, cache).resolvedModule;
      const target = resolved?.resolvedFileName;
      if (!target || !inside.has(target)) continue;
      edges.push({ from: slashed(relative(folder, path)), to: slashed(relative(folder, target)), kind: specifier.kind });
    }
  }
  return { files: paths.map((path) => slashed(relative(folder, path))).sort(), edges };
}

/**
 * The circles of the graph: each group of files that reach one another through their imports,
 * given as one loop through the group (the first file again at its end). A file importing
 * itself is a circle of one.
 */
export function circles(graph: ImportGraph): string[][] {
  const next = new Map<string, string[]>(graph.files.map((file) => [file, []]));
  for (const edge of graph.edges) next.get(edge.from)?.push(edge.to);

  // Tarjan's strongly connected components, iterative so that a long chain cannot overflow.
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const groups: string[][] = [];
  let counter = 0;
  for (const root of graph.files) {
    if (index.has(root)) continue;
    const work: { file: string; child: number }[] = [{ file: root, child: 0 }];
    index.set(root, counter);
    low.set(root, counter++);
    stack.push(root);
    onStack.add(root);
    while (work.length > 0) {
      const frame = work[work.length - 1]!;
      const targets = next.get(frame.file) ?? [];
      if (frame.child < targets.length) {
        const target = targets[frame.child++]!;
        if (!index.has(target)) {
          index.set(target, counter);
          low.set(target, counter++);
          stack.push(target);
          onStack.add(target);
          work.push({ file: target, child: 0 });
        } else if (onStack.has(target)) {
          low.set(frame.file, Math.min(low.get(frame.file)!, index.get(target)!));
        }
        continue;
      }
      work.pop();
      const parent = work[work.length - 1];
      if (parent) low.set(parent.file, Math.min(low.get(parent.file)!, low.get(frame.file)!));
      if (low.get(frame.file) !== index.get(frame.file)) continue;
      const group: string[] = [];
      let member: string;
      do {
        member = stack.pop()!;
        onStack.delete(member);
        group.push(member);
      } while (member !== frame.file);
      const selfImport = targets.includes(frame.file);
      if (group.length > 1 || selfImport) groups.push(group);
    }
  }
  return groups.map((group) => loopThrough(group, next)).sort((a, b) => a[0]!.localeCompare(b[0]!));
}

/** The shortest loop from the group's first file (by name) back to itself, inside the group. */
function loopThrough(group: string[], next: Map<string, string[]>): string[] {
  const members = new Set(group);
  const start = [...group].sort()[0]!;
  const cameFrom = new Map<string, string>();
  const queue = [start];
  while (queue.length > 0) {
    const file = queue.shift()!;
    for (const target of next.get(file) ?? []) {
      if (!members.has(target)) continue;
      if (target === start) {
        const loop = [start];
        for (let at = file; at !== start; at = cameFrom.get(at)!) loop.splice(1, 0, at);
        return [...loop, start];
      }
      if (!cameFrom.has(target)) {
        cameFrom.set(target, file);
        queue.push(target);
      }
    }
  }
  return [start, start];
}

/**
 * The page's floors from the top down: the entry module, the root views, the screens, and the
 * rest (the platform, the stores, the UI kit, the services and what they are built of). A module
 * may import from its own floor and from the floors below it, never from one above.
 */
export function floorOf(file: string): number {
  if (file === "main.tsx" || file === "start.tsx") return 0;
  if (file.startsWith("app/")) return 1;
  if (file.startsWith("features/")) return 2;
  return 3;
}

/** The imports that reach up from a lower floor to a higher one. */
export function upwardImports(graph: ImportGraph): ImportEdge[] {
  return graph.edges.filter((edge) => floorOf(edge.to) < floorOf(edge.from));
}
