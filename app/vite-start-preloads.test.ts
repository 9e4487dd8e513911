import type { IndexHtmlTransformContext, IndexHtmlTransformResult, ResolvedConfig, Rolldown } from "vite";
import { describe, expect, it } from "vitest";
import { startPreloads } from "./vite-start-preloads";

type Entry = Record<string, unknown> & { fileName: string };
const chunk = (fileName: string, extra: Record<string, unknown> = {}): Entry => ({
  type: "chunk",
  fileName,
  isEntry: false,
  imports: [],
  facadeModuleId: null,
  ...extra,
});
const asset = (fileName: string): Entry => ({ type: "asset", fileName });

function linksFor(entries: Entry[], base = "/"): Record<string, unknown>[] {
  const plugin = startPreloads();
  (plugin.configResolved as (config: ResolvedConfig) => void)({ base } as ResolvedConfig);
  const bundle = Object.fromEntries(entries.map((entry) => [entry.fileName, entry])) as unknown as Rolldown.OutputBundle;
  const hook = plugin.transformIndexHtml as {
    handler: (html: string, context: IndexHtmlTransformContext) => IndexHtmlTransformResult;
  };
  const tags = hook.handler("", { path: "/index.html", filename: "index.html", bundle } as IndexHtmlTransformContext);
  return (tags as { attrs: Record<string, unknown> }[]).map((tag) => tag.attrs);
}

const entry = chunk("assets/index-A1.js", { isEntry: true, facadeModuleId: "/app/src/main.tsx" });
const fonts = [
  "assets/inter-latin-wght-normal-L1.woff2",
  "assets/inter-latin-ext-wght-normal-L2.woff2",
  "assets/inter-cyrillic-wght-normal-C1.woff2",
  "assets/inter-cyrillic-ext-wght-normal-C2.woff2",
  "assets/inter-greek-wght-normal-G1.woff2",
].map(asset);

describe("the start preloads", () => {
  it("starts the native platform module with its own chunks, but not the entry, and the Latin and Cyrillic fonts", () => {
    const native = chunk("assets/native-N1.js", {
      facadeModuleId: "/app/src/platform/native.ts",
      imports: ["assets/index-A1.js", "assets/base64-B1.js"],
    });
    const links = linksFor([entry, native, chunk("assets/base64-B1.js"), chunk("assets/web-W1.js", { facadeModuleId: "/app/src/platform/web.ts" }), ...fonts]);
    expect(links).toEqual([
      { rel: "modulepreload", crossorigin: true, href: "/assets/base64-B1.js" },
      { rel: "modulepreload", crossorigin: true, href: "/assets/native-N1.js" },
      { rel: "preload", as: "font", type: "font/woff2", crossorigin: true, href: "/assets/inter-latin-wght-normal-L1.woff2" },
      { rel: "preload", as: "font", type: "font/woff2", crossorigin: true, href: "/assets/inter-cyrillic-wght-normal-C1.woff2" },
    ]);
  });

  it("preloads only the fonts where no native module is built, under the configured base", () => {
    expect(linksFor([entry, ...fonts], "/app/").map((link) => link.href)).toEqual([
      "/app/assets/inter-latin-wght-normal-L1.woff2",
      "/app/assets/inter-cyrillic-wght-normal-C1.woff2",
    ]);
  });
});
