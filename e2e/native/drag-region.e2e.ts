// @vitest-environment jsdom
// The window shell's drag script, run on DOM cases: which presses start a window move or
// toggle the zoom, and which stay with the page.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";

const script = readFileSync(resolve(import.meta.dirname, "../../host/src/shell/scripts/drag.js"), "utf8");
let calls: string[] = [];

beforeAll(() => {
  Object.defineProperty(window, "__VEXO_IPC__", {
    value: {
      invoke: (command: string) => {
        calls.push(command);
        return Promise.resolve(null);
      },
    },
  });
  new Function(script)();
});

beforeEach(() => {
  calls = [];
});

const DRAG = "plugin:window|start_dragging";
const ZOOM = "plugin:window|internal_toggle_maximize";

function press(html: string, init: MouseEventInit = { button: 0, detail: 1 }) {
  document.body.innerHTML = html;
  const target = document.getElementById("t");
  if (!target) throw new Error("the case has no #t");
  const event = new MouseEvent("mousedown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return { command: calls[0] ?? null, prevented: event.defaultPrevented, count: calls.length };
}

describe("the drag-region walk", () => {
  it.each([
    ["the strip itself", `<div id="t" data-vexo-drag-region></div>`, DRAG],
    ["the strip with value true", `<div id="t" data-vexo-drag-region="true"></div>`, DRAG],
    ["a plain child of a strip", `<div data-vexo-drag-region><span id="t">x</span></div>`, null],
    ["a marked child of a strip", `<div data-vexo-drag-region><span id="t" data-vexo-drag-region>x</span></div>`, DRAG],
    ["a deep strip's nested child", `<div data-vexo-drag-region="deep"><p><span id="t">x</span></p></div>`, DRAG],
    ["a button in a deep strip", `<div data-vexo-drag-region="deep"><button id="t">b</button></div>`, null],
    ["a span inside a button in a deep strip", `<div data-vexo-drag-region="deep"><button><span id="t">b</span></button></div>`, null],
    ["a marked button", `<button id="t" data-vexo-drag-region>b</button>`, DRAG],
    ["false inside a deep strip", `<div data-vexo-drag-region="deep"><div data-vexo-drag-region="false"><i id="t"></i></div></div>`, null],
    ["an unknown value", `<div id="t" data-vexo-drag-region="yes"></div>`, null],
    ["a link", `<div data-vexo-drag-region="deep"><a id="t" href="#">l</a></div>`, null],
    ["an input", `<div data-vexo-drag-region="deep"><input id="t"></div>`, null],
    ["a label", `<div data-vexo-drag-region="deep"><label id="t">l</label></div>`, null],
    ["content-editable text", `<div data-vexo-drag-region="deep"><div id="t" contenteditable="plaintext-only"></div></div>`, null],
    ["content-editable off", `<div data-vexo-drag-region="deep"><div id="t" contenteditable="false"></div></div>`, DRAG],
    ["a focusable element", `<div data-vexo-drag-region="deep"><div id="t" tabindex="0"></div></div>`, null],
    ["tabindex -1", `<div data-vexo-drag-region="deep"><div id="t" tabindex="-1"></div></div>`, DRAG],
    ["a button role", `<div data-vexo-drag-region="deep"><div id="t" role="button"></div></div>`, null],
    ["a switch role", `<div data-vexo-drag-region="deep"><div id="t" role="switch"></div></div>`, null],
    ["a presentation role", `<div data-vexo-drag-region="deep"><div id="t" role="presentation"></div></div>`, DRAG],
    ["no region at all", `<div><span id="t">x</span></div>`, null],
  ])("%s", (_, html, expected) => {
    const result = press(html);
    expect(result.command).toBe(expected);
    expect(result.prevented).toBe(expected !== null);
    expect(result.count).toBe(expected === null ? 0 : 1);
  });

  it.each([
    ["a double click zooms", { button: 0, detail: 2 }, ZOOM],
    ["a triple click does nothing", { button: 0, detail: 3 }, null],
    ["the secondary button does nothing", { button: 2, detail: 1 }, null],
    ["the middle button does nothing", { button: 1, detail: 1 }, null],
  ])("%s", (_, init, expected) => {
    expect(press(`<div id="t" data-vexo-drag-region></div>`, init).command).toBe(expected);
  });

  it("stops a drag press from reaching the page's own handlers", () => {
    let reached = false;
    window.addEventListener("mousedown", () => {
      reached = true;
    });
    press(`<div id="t" data-vexo-drag-region></div>`);
    expect(reached).toBe(false);
    press(`<div><span id="t"></span></div>`);
    expect(reached).toBe(true);
  });
});
