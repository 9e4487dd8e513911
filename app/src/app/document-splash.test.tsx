import { readFileSync } from "node:fs";
import { join } from "node:path";
import { QueryClient } from "@tanstack/react-query";
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { createServices } from "@/lib/services";
import { memoryBinding, memoryStore, testPlatform } from "@/lib/testing/test-platform";
import { useSession } from "@/stores/session";
import { App } from "./App";

// The page document paints the splash before any script runs; React then renders its own
// splash in the same place. Any difference between the two would show as a jump at start.
const documentHtml = readFileSync(join(import.meta.dirname, "../../index.html"), "utf8");
const page = new DOMParser().parseFromString(documentHtml, "text/html");

/**
 * Tags, classes, test ids and drawing attributes, without styles and per-instance ids. The
 * rendered logo breathes (splash-pulse) where the document's stands still, which is the
 * animation's first frame: React's splash takes over without a jump.
 */
function shape(element: Element): string {
  const attributes = [...element.attributes]
    .filter((attribute) => !["style", "id", "aria-hidden"].includes(attribute.name))
    .map((attribute) => [attribute.name, attribute.name === "class" ? attribute.value.replace(/\bsplash-pulse\b/, "").trim() : attribute.value] as const)
    .filter(([name, value]) => name !== "class" || value !== "")
    .map(([name, value]) => `${name}=${value.replace(/url\(#[^)]*\)/, "url(#)")}`)
    .sort();
  const children = [...element.children].map(shape).join("");
  return `<${element.tagName.toLowerCase()} ${attributes.join(" ")}>${children}</>`;
}

const initialSession = useSession.getState();
afterEach(() => {
  cleanup();
  useSession.setState(initialSession, true);
});

describe("the document's splash", () => {
  it("is the splash the root view renders first, shown at once without fading in", () => {
    const queryClient = new QueryClient();
    const built = createServices(testPlatform(memoryStore().store).platform, queryClient, {
      apiUrl: "http://127.0.0.1:1",
      binding: memoryBinding(),
    });
    built.bootstrap = () => new Promise<void>(() => {});
    const { container } = render(<App queryClient={queryClient} />);
    const rendered = container.firstElementChild!;
    const painted = page.getElementById("root")!.firstElementChild!;
    expect(shape(painted)).toBe(shape(rendered));
    expect((rendered as HTMLElement).style.opacity).not.toBe("0");
  });

  it("carries no script and no inline style of its own", () => {
    expect([...page.scripts].map((script) => script.getAttribute("src"))).toEqual(["/src/main.tsx"]);
    expect(page.querySelectorAll("style, [style]")).toHaveLength(0);
  });
});
