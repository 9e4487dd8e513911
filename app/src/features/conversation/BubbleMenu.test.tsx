import * as ContextMenu from "@radix-ui/react-context-menu";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BubbleMenu } from "./BubbleMenu";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function draw(disabled = false) {
  const onSelect = vi.fn();
  const view = render(
    <BubbleMenu disabled={disabled} items={() => <ContextMenu.Item onSelect={onSelect}>Ответить</ContextMenu.Item>}>
      <div data-bubble="">текст</div>
    </BubbleMenu>,
  );
  const bubble = () => view.container.querySelector<HTMLElement>("[data-bubble]")!;
  return { ...view, bubble, onSelect };
}

describe("a bubble's context menu", () => {
  it("is built on the first right click and opens at once; the same bubble element stays", () => {
    const { bubble, container, onSelect } = draw();
    const element = bubble();
    expect(container.children).toHaveLength(1);
    fireEvent.contextMenu(element, { clientX: 40, clientY: 60 });
    expect(bubble()).toBe(element);
    fireEvent.click(screen.getByRole("menuitem", { name: "Ответить" }));
    expect(onSelect).toHaveBeenCalledOnce();
    expect(screen.queryByRole("menu")).toBeNull();
    // Built once, it opens again from the bubble.
    fireEvent.contextMenu(bubble(), { clientX: 10, clientY: 10 });
    expect(screen.getByRole("menu")).toBeTruthy();
  });

  it("opens on a long touch, and not when the finger moves or lifts first", () => {
    vi.useFakeTimers();
    const { bubble } = draw();
    fireEvent.pointerDown(bubble(), { pointerType: "touch", clientX: 5, clientY: 5 });
    fireEvent.pointerMove(bubble(), { pointerType: "touch" });
    act(() => void vi.advanceTimersByTime(1000));
    fireEvent.pointerDown(bubble(), { pointerType: "touch" });
    fireEvent.pointerUp(bubble(), { pointerType: "touch" });
    act(() => void vi.advanceTimersByTime(1000));
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.pointerDown(bubble(), { pointerType: "touch", clientX: 5, clientY: 5 });
    act(() => void vi.advanceTimersByTime(700));
    expect(screen.getByRole("menu")).toBeTruthy();
  });

  it("builds nothing for a bubble that offers no menu", () => {
    const { bubble, container } = draw(true);
    const shown = fireEvent.contextMenu(bubble());
    expect(shown).toBe(true);
    expect(container.children).toHaveLength(1);
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
