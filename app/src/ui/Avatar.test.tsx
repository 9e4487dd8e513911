import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { Avatar, GRADIENTS, gradientIndex } from "./Avatar";
import { provideAvatarServices } from "./avatarServices";
import { initials } from "./initials";

afterEach(() => {
  cleanup();
  provideAvatarServices({});
});

describe("initials", () => {
  it.each([
    { name: "  анна   мария   петрова ", out: "АМ" },
    { name: "Борис", out: "Б" },
    { name: "", out: "?" },
    { name: " \t\n ", out: "?" },
    { name: "ivan\u00a0petrov", out: "IP" },
    // A whole astral character, never half of a surrogate pair.
    { name: "😀 Smile", out: "😀S" },
  ])("'$name' gives '$out'", ({ name, out }) => {
    expect(initials(name)).toBe(out);
  });
});

describe("avatar colour", () => {
  it.each([
    { id: "", index: 0 },
    { id: "a", index: 97 % 7 },
    // The 31-multiplier hash of "hello" is 99162322, a multiple of 7.
    { id: "hello", index: 0 },
    // This id hashes to the most negative 32-bit integer; its absolute value is 2^31.
    { id: "polygenelubricants", index: 2 ** 31 % 7 },
  ])("id '$id' picks gradient $index", ({ id, index }) => {
    expect(gradientIndex(id)).toBe(index);
    expect(index).toBeGreaterThanOrEqual(0);
    expect(index).toBeLessThan(GRADIENTS.length);
  });

  it("paints two avatars of one id alike", () => {
    const { container } = render(
      <>
        <Avatar id="same" name="A" />
        <Avatar id="same" name="B" />
      </>,
    );
    const circles = [...container.querySelectorAll<HTMLElement>(".rounded-full")];
    expect(circles[0]!.style.background).toBe(circles[1]!.style.background);
  });
});

describe("Avatar", () => {
  function deferredResolver() {
    const pending = new Map<string, (url: string) => void>();
    provideAvatarServices({ mediaSrc: (url) => new Promise((resolve) => pending.set(url, resolve)) });
    return pending;
  }

  it("shows initials until the image address arrives, then the image", async () => {
    const pending = deferredResolver();
    const { container } = render(<Avatar id="u" name="Анна Ким" src="https://x/a.jpg" />);
    expect(container.textContent).toBe("АК");
    expect(container.querySelector("img")).toBeNull();
    await act(async () => pending.get("https://x/a.jpg")!("blob:a"));
    expect(container.querySelector("img")?.getAttribute("src")).toBe("blob:a");
    expect(container.querySelector("img")?.getAttribute("draggable")).toBe("false");
  });

  it("drops a late answer for a previous src", async () => {
    const pending = deferredResolver();
    const { container, rerender } = render(<Avatar id="u" name="Анна" src="https://x/old.jpg" />);
    rerender(<Avatar id="u" name="Анна" src="https://x/new.jpg" />);
    await act(async () => pending.get("https://x/old.jpg")!("blob:old"));
    expect(container.querySelector("img")).toBeNull();
    await act(async () => pending.get("https://x/new.jpg")!("blob:new"));
    expect(container.querySelector("img")?.getAttribute("src")).toBe("blob:new");
  });

  it("shows an image resolved before in its first draw, and asks for it again under other services", async () => {
    const pending = deferredResolver();
    const first = render(<Avatar id="u" name="Анна" src="https://x/a.jpg" />);
    await act(async () => pending.get("https://x/a.jpg")!("blob:a"));
    first.unmount();
    pending.clear();
    const again = render(<Avatar id="u" name="Анна" src="https://x/a.jpg" />);
    expect(again.container.querySelector("img")?.getAttribute("src")).toBe("blob:a");
    expect(pending.size).toBe(0);
    again.unmount();
    const fresh = deferredResolver();
    const other = render(<Avatar id="u" name="Анна" src="https://x/a.jpg" />);
    expect(other.container.querySelector("img")).toBeNull();
    expect([...fresh.keys()]).toEqual(["https://x/a.jpg"]);
  });

  it("keeps the initials when the image cannot be resolved", async () => {
    provideAvatarServices({ mediaSrc: () => Promise.reject(new Error("download failed")) });
    const { container } = render(<Avatar id="u" name="Анна" src="https://x/a.jpg" />);
    await act(async () => {});
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe("А");
  });

  it("a deleted account never shows its image and shows ×", async () => {
    const { container } = render(<Avatar id="u" name="Анна" src="https://x/a.jpg" deleted />);
    await act(async () => {});
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe("×");
  });

  it("hides the initials from assistive technology and labels the online dot", () => {
    const { container, getByRole } = render(<Avatar id="u" name="Анна" online size="xl" />);
    expect(container.querySelector("[aria-hidden=true]")?.textContent).toBe("А");
    const dot = getByRole("img", { name: "в сети" });
    expect(dot.style.width).toBe("20px");
  });
});
