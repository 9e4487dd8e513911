import { act, cleanup, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { lazyScreen, OnceAsked } from "./lazy-screen";

afterEach(cleanup);

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((done, failed) => {
    resolve = done;
    reject = failed;
  });
  return { promise, resolve, reject };
}

const Greeting = ({ name }: { name: string }) => <p>Привет, {name}</p>;

describe("lazyScreen", () => {
  it("shows the fallback with the screen's props until the module has loaded, loading it once", async () => {
    const module = deferred<typeof Greeting>();
    const load = vi.fn(() => module.promise);
    const Screen = lazyScreen(load, ({ name }) => <p>ждём {name}</p>);
    render(
      <>
        <Screen name="Анна" />
        <Screen name="Борис" />
      </>,
    );
    expect(screen.getByText("ждём Анна")).toBeTruthy();
    expect(screen.getByText("ждём Борис")).toBeTruthy();
    void Screen.preload();
    await act(async () => module.resolve(Greeting));
    expect(await screen.findByText("Привет, Анна")).toBeTruthy();
    expect(screen.getByText("Привет, Борис")).toBeTruthy();
    expect(screen.queryByText(/ждём/)).toBeNull();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("renders a screen whose module has loaded in the same commit, without its fallback", async () => {
    const Screen = lazyScreen(async () => Greeting, () => <p>ждём</p>);
    await Screen.preload();
    render(<Screen name="Анна" />);
    expect(screen.getByText("Привет, Анна")).toBeTruthy();
    expect(screen.queryByText("ждём")).toBeNull();
  });

  it("asks again after a failed load", async () => {
    const load = vi.fn<() => Promise<typeof Greeting>>().mockRejectedValueOnce(new Error("chunk missing")).mockResolvedValue(Greeting);
    const Screen = lazyScreen(load);
    await expect(Screen.preload()).rejects.toThrow("chunk missing");
    await Screen.preload();
    render(<Screen name="Анна" />);
    expect(await screen.findByText("Привет, Анна")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
  });
});

describe("OnceAsked", () => {
  function Host() {
    const [asked, setAsked] = useState(false);
    return (
      <>
        <button type="button" onClick={() => setAsked((value) => !value)}>
          переключить
        </button>
        <OnceAsked asked={asked}>
          <p>экран</p>
        </OnceAsked>
      </>
    );
  }

  it("renders nothing before the first ask and keeps the screen mounted after it", () => {
    render(<Host />);
    expect(screen.queryByText("экран")).toBeNull();
    act(() => screen.getByText("переключить").click());
    expect(screen.getByText("экран")).toBeTruthy();
    act(() => screen.getByText("переключить").click());
    expect(screen.getByText("экран")).toBeTruthy();
  });
});
