import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AvatarPicker } from "./AvatarPicker";
import { provideAvatarServices, type AvatarAccount } from "./avatarServices";
import { useToasts } from "./toast";

function setUp(account: AvatarAccount | null, overrides: Partial<Parameters<typeof provideAvatarServices>[0]> = {}) {
  const services = {
    useAccount: () => account,
    uploadAvatar: vi.fn(async (_file: File) => ({ id: "me", avatarUrl: "https://x/new.jpg" })),
    removeAvatar: vi.fn(async () => ({ id: "me", avatarUrl: null })),
    applyAccount: vi.fn(),
    errorText: (e: unknown) => `текст: ${(e as Error).message}`,
    ...overrides,
  };
  provideAvatarServices(services);
  return services;
}

const chooser = () => document.querySelector<HTMLInputElement>("input[type=file]")!;
function choose(file: File) {
  const input = chooser();
  Object.defineProperty(input, "files", { value: [file], configurable: true });
  fireEvent.change(input);
}
const toasts = () => useToasts.getState().toasts.map((t) => [t.message, t.tone]);

beforeEach(() => useToasts.setState({ toasts: [] }));
afterEach(() => {
  cleanup();
  provideAvatarServices({});
});

describe("AvatarPicker", () => {
  it("shows nothing while nobody is signed in", () => {
    setUp(null);
    const { container } = render(<AvatarPicker name="Анна" />);
    expect(container.innerHTML).toBe("");
  });

  it("refuses a file that is not an image and uploads nothing", () => {
    const services = setUp({ id: "me", avatarUrl: null });
    render(<AvatarPicker name="Анна" />);
    choose(new File(["%PDF"], "doc.pdf", { type: "application/pdf" }));
    expect(toasts()).toEqual([["Выберите изображение", "error"]]);
    expect(services.uploadAvatar).not.toHaveBeenCalled();
  });

  it("uploads an image, applies the answered account and resets the chooser", async () => {
    let finish: (a: AvatarAccount) => void = () => {};
    const services = setUp({ id: "me", avatarUrl: null }, {
      uploadAvatar: vi.fn(() => new Promise<AvatarAccount>((resolve) => (finish = resolve))),
    });
    render(<AvatarPicker name="Анна" />);
    const file = new File(["png"], "me.png", { type: "image/png" });
    choose(file);
    expect(services.uploadAvatar).toHaveBeenCalledWith(file);
    expect(chooser().value).toBe("");
    const button = screen.getByRole("button", { name: "Загрузить фото" });
    expect(button).toHaveProperty("disabled", true);
    expect(screen.getByRole("status", { name: "Загрузка" })).toBeTruthy();

    await act(async () => finish({ id: "me", avatarUrl: "https://x/new.jpg" }));
    expect(services.applyAccount).toHaveBeenCalledWith({ id: "me", avatarUrl: "https://x/new.jpg" });
    expect(button).toHaveProperty("disabled", false);
    expect(toasts()).toEqual([]);
  });

  it("reports a failed upload with the error text and keeps the old account", async () => {
    const services = setUp({ id: "me", avatarUrl: null }, { uploadAvatar: vi.fn(() => Promise.reject(new Error("HTTP 413"))) });
    render(<AvatarPicker name="Анна" />);
    await act(async () => choose(new File(["gif"], "a.gif", { type: "image/gif" })));
    expect(toasts()).toEqual([["текст: HTTP 413", "error"]]);
    expect(services.applyAccount).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Загрузить фото" })).toHaveProperty("disabled", false);
  });

  it("offers removal only while there is an avatar, and applies the answer", async () => {
    setUp({ id: "me", avatarUrl: null });
    const { unmount } = render(<AvatarPicker name="Анна" />);
    expect(screen.queryByRole("button", { name: "Удалить фото" })).toBeNull();
    unmount();

    const services = setUp({ id: "me", avatarUrl: "https://x/a.jpg" });
    render(<AvatarPicker name="Анна" />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Удалить фото" })));
    expect(services.removeAvatar).toHaveBeenCalledTimes(1);
    expect(services.applyAccount).toHaveBeenCalledWith({ id: "me", avatarUrl: null });
  });

  it("falls back to '?' for a missing name", () => {
    setUp({ id: "me", avatarUrl: null });
    const { container } = render(<AvatarPicker />);
    expect(container.querySelector("[aria-hidden=true]")?.textContent).toBe("?");
  });
});
