import type { Plugin } from "vite";

/**
 * Links in the page document that start, beside the entry script, what the first screens need:
 * the native platform module with the chunks it imports (initPlatform then finds it loaded
 * instead of asking for it only after the entry script has run), and the Latin and Cyrillic
 * subsets of the font (the style sheet would ask for them only once text is laid out).
 */
export function startPreloads(): Plugin {
  let base = "/";
  return {
    name: "vexo-start-preloads",
    apply: "build",
    configResolved(config) {
      base = config.base;
    },
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const bundle = context.bundle;
        if (!bundle) return [];
        const files = Object.values(bundle);
        const native = files.find(
          (file) => file.type === "chunk" && file.facadeModuleId?.endsWith("/src/platform/native.ts"),
        );
        const modules =
          native?.type === "chunk"
            ? [...native.imports.filter((name) => !(bundle[name]?.type === "chunk" && bundle[name].isEntry)), native.fileName]
            : [];
        const fonts = files
          .map((file) => file.fileName)
          .filter((name) => /\/inter-(latin|cyrillic)-wght-normal-[^/]+\.woff2$/.test(name));
        return [
          ...modules.map((name) => ({
            tag: "link",
            attrs: { rel: "modulepreload", crossorigin: true, href: base + name },
            injectTo: "head" as const,
          })),
          ...fonts.map((name) => ({
            tag: "link",
            attrs: { rel: "preload", as: "font", type: "font/woff2", crossorigin: true, href: base + name },
            injectTo: "head" as const,
          })),
        ];
      },
    },
  };
}
