// @vitest-environment node
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { afterAll, describe, expect, it } from "vitest";
import { circles, compilerOptionsOf, importGraph, upwardImports, type ImportGraph } from "./import-graph";

const here = dirname(fileURLToPath(import.meta.url));

// Parsing and resolving the whole page takes a few seconds on a loaded machine.
const WHOLE_PAGE_MS = 120_000;

describe("the page's own import graph", () => {
  let page: ImportGraph | undefined;
  const read = () => (page ??= importGraph(join(here, "src"), compilerOptionsOf(join(here, "tsconfig.json"))));

  it(
    "is read from the real imports: static, through the alias, re-exported and dynamic",
    () => {
      const { edges } = read();
      expect(edges).toEqual(
        expect.arrayContaining([
          { from: "main.tsx", to: "start.tsx", kind: "dynamic" },
          { from: "start.tsx", to: "app/App.tsx", kind: "static" },
          { from: "app/mount-points.tsx", to: "features/auth/AuthFlow.tsx", kind: "dynamic" },
          { from: "lib/services/index.ts", to: "lib/services/create-services.ts", kind: "static" },
          { from: "lib/updates/index.ts", to: "lib/services/accessor.ts", kind: "static" },
        ]),
      );
    },
    WHOLE_PAGE_MS,
  );

  it("has no circles", () => expect(circles(read())).toEqual([]), WHOLE_PAGE_MS);

  it(
    "has no import from a lower folder into a higher one (main.tsx and start.tsx, then app/, then features/)",
    () => expect(upwardImports(read())).toEqual([]),
    WHOLE_PAGE_MS,
  );
});

describe("the graph's checks", () => {
  const roots: string[] = [];
  afterAll(() => roots.forEach((root) => rmSync(root, { recursive: true, force: true })));

  /** A source folder of the given files, resolved with the page's alias. */
  function graphOf(files: Record<string, string>): ImportGraph {
    const root = mkdtempSync(join(tmpdir(), "import-graph-"));
    roots.push(root);
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(dirname(join(root, path)), { recursive: true });
      writeFileSync(join(root, path), text);
    }
    const options: ts.CompilerOptions = {
      module: ts.ModuleKind.ESNext,
      moduleResolution: ts.ModuleResolutionKind.Bundler,
      jsx: ts.JsxEmit.ReactJSX,
      baseUrl: root,
      paths: { "@/*": ["*"] },
    };
    return importGraph(root, options);
  }

  const cases: { name: string; files: Record<string, string>; loops: string[][] }[] = [
    {
      name: "a loop through a dynamic import and a re-export",
      files: {
        "app/mount.tsx": `export const Flow = () => import("@/features/auth/Flow");`,
        "features/auth/Flow.tsx": `export { Step } from "./Step";`,
        "features/auth/Step.tsx": `import { Flow } from "@/app/mount";\nexport const Step = Flow;`,
      },
      loops: [["app/mount.tsx", "features/auth/Flow.tsx", "features/auth/Step.tsx", "app/mount.tsx"]],
    },
    {
      name: "two loops, one of them through a type-only import, and a file importing itself",
      files: {
        "lib/a.ts": `import { b } from "./b";\nexport const a = b;`,
        "lib/b.ts": `import type { C } from "./c";\nexport const b = 1 as unknown as C;`,
        "lib/c.ts": `import { a } from "./a";\nexport type C = typeof a;`,
        "lib/d/index.ts": `export type D = import("../e").E;`,
        "lib/e.ts": `import type { D } from "./d";\nexport type E = D;`,
        "ui/self.ts": `export * from "./self";`,
      },
      loops: [
        ["lib/a.ts", "lib/b.ts", "lib/c.ts", "lib/a.ts"],
        ["lib/d/index.ts", "lib/e.ts", "lib/d/index.ts"],
        ["ui/self.ts", "ui/self.ts"],
      ],
    },
    {
      name: "the shortest way round a tangle",
      files: {
        "lib/a.ts": `import "./b";\nimport "./c";`,
        "lib/b.ts": `import "./c";`,
        "lib/c.ts": `import "./a";\nimport "./b";`,
      },
      loops: [["lib/a.ts", "lib/c.ts", "lib/a.ts"]],
    },
    {
      name: "a diamond and a chain, without any loop",
      files: {
        "main.tsx": `import "./app/App";\nimport "./lib/x";`,
        "app/App.tsx": `import "@/features/chat/List";\nimport "@/lib/x";`,
        "features/chat/List.tsx": `import "@/lib/x";\nimport "@/lib/y";`,
        "lib/x.ts": `import "./y";\nimport "package-from-elsewhere";\nimport "./styles.css";`,
        "lib/y.ts": `export const y = 1;`,
      },
      loops: [],
    },
  ];
  it.each(cases)("finds $name", ({ files, loops }) => {
    expect(circles(graphOf(files))).toEqual(loops);
  });

  it("finds every import that reaches up a floor, however it is written, and nothing else", () => {
    const graph = graphOf({
      "main.tsx": `import "./app/Root";`,
      "app/Root.tsx": `import "@/features/chat/List";\nimport "@/ui/Button";`,
      "features/chat/List.tsx": `import "@/features/info/Panel";\nimport "@/app/slots";\nimport "@/stores/ui";`,
      "features/info/Panel.tsx": `export const Panel = 1;`,
      "app/slots.tsx": `export const slots = 1;`,
      "stores/ui.ts": `import type { Panel } from "../features/info/Panel";\nexport const ui = 1;`,
      "ui/Button.tsx": `export const lazyRoot = () => import("@/app/Root");`,
      "lib/boot.ts": `import "../main";`,
    });
    expect(upwardImports(graph)).toEqual([
      { from: "features/chat/List.tsx", to: "app/slots.tsx", kind: "static" },
      { from: "lib/boot.ts", to: "main.tsx", kind: "static" },
      { from: "stores/ui.ts", to: "features/info/Panel.tsx", kind: "type" },
      { from: "ui/Button.tsx", to: "app/Root.tsx", kind: "dynamic" },
    ]);
  });
});
