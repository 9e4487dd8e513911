// @vitest-environment node
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import type { ResolvedConfig, Rolldown } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { classCheck, namedClasses, pageSources, producedClasses, programFor, unproducedClasses } from "./vite-class-check";

// A page of four small modules naming classes every way the components do: attributes, `cn`,
// maps indexed by a prop, constants imported from another module, a function's result, templates.
const PAGE: Record<string, string> = {
  "tsconfig.json": JSON.stringify({ compilerOptions: { jsx: "react-jsx", strict: true, module: "ESNext", moduleResolution: "Bundler" } }),
  "src/look.ts": ['export const LOOK = "rounded-card px-2 not-made-1";', 'export const shade = (on: boolean) => (on ? "bg-accent" : "not-made-2");'].join("\n"),
  "src/cn.ts": 'export const cn = (...parts: (string | false)[]) => parts.filter(Boolean).join(" ");',
  "src/Widget.tsx": [
    'import { cn } from "./cn";',
    'import { LOOK, shade } from "./look";',
    'const SIZES = { sm: "h-9", md: "h-11 not-made-3" } as const;',
    "export function Widget({ size, on, tone }: { size: keyof typeof SIZES; on: boolean; tone: string }) {",
    "  return (",
    '    <div className="flex text-fg">',
    '      <span className={cn("gap-2", on && "text-muted", SIZES[size], LOOK)} />',
    "      <span className={shade(on)} />",
    // `text-${tone}` is cut by the substitution and cannot be judged; "font-bold" can.
    "      <span className={`text-${tone} font-bold not-made-4`} />",
    '      <input className={size === "sm" ? "w-4" : "not-made-5"} aria-label={"not-a-class"} />',
    "    </div>",
    "  );",
    "}",
  ].join("\n"),
  "src/Widget.test.tsx": 'export const ignored = <div className="only-in-a-test" />;',
};

const SHEET = [
  "/* .in-a-comment */",
  ".flex{display:flex}.text-fg{color:var(--fg)}.gap-2{gap:.5rem}",
  "@media (hover:hover){.hover\\:text-muted:hover{color:gray}}.text-muted{color:gray}",
  ".h-9{height:2.25rem}.h-11{height:2.75rem}.rounded-card{border-radius:1rem}.px-2{padding-inline:.5rem;background:url(a.svg)}",
  ".bg-accent{background:blue}.font-bold{font-weight:700}.w-4{width:1rem}",
].join("");

let dir: string;
beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), "vexo-class-check-"));
  for (const [path, text] of Object.entries(PAGE)) {
    mkdirSync(dirname(join(dir, path)), { recursive: true });
    writeFileSync(join(dir, path), text);
  }
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function missingIn(sheet: string) {
  const files = pageSources(join(dir, "src"));
  const named = namedClasses(programFor(join(dir, "tsconfig.json"), files), files);
  return unproducedClasses(named, producedClasses(sheet)).map((entry) => `${entry.file.slice(dir.length + 1)}:${entry.line} ${entry.name}`);
}

describe("the class check", () => {
  it("finds every name the sheet lacks, wherever a component writes it, and nothing else", () => {
    expect(missingIn(SHEET).sort()).toEqual(
      [
        "src/look.ts:1 not-made-1",
        "src/look.ts:2 not-made-2",
        "src/Widget.tsx:3 not-made-3",
        "src/Widget.tsx:9 not-made-4",
        "src/Widget.tsx:10 not-made-5",
      ].sort(),
    );
  });

  it("reads class names out of selectors, escapes undone, and none out of declarations or comments", () => {
    const produced = producedClasses(
      ".hover\\:bg-surface-2:hover{}.text-\\[15px\\]{}.\\32 xl\\:p-4{}.bg-accent\\/40{}.a .b>.c{transition:all .2s;background:url(x.png)}/* .d */",
    );
    expect([...produced].sort()).toEqual(["2xl:p-4", "a", "b", "bg-accent/40", "c", "hover:bg-surface-2", "text-[15px]"]);
  });

  it("fails the page's own build with each missing name and its place, and leaves other pages alone", () => {
    const bundle = { "assets/index.css": { type: "asset", fileName: "assets/index.css", source: SHEET } } as unknown as Rolldown.OutputBundle;
    const run = (root: string) => {
      const plugin = classCheck(dir);
      (plugin.configResolved as (config: ResolvedConfig) => void)({ root } as ResolvedConfig);
      const context = { error: (message: string) => { throw new Error(message); } };
      (plugin.generateBundle as (this: unknown, options: unknown, bundle: Rolldown.OutputBundle) => void).call(context, {}, bundle);
    };
    expect(() => run(dir)).toThrow(/src\/Widget\.tsx:3: not-made-3/);
    expect(() => run(join(dir, "gallery"))).not.toThrow();
  });
});
