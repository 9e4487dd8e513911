import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Button } from "./Button";
import { CountBadge } from "./CountBadge";
import { Input } from "./Input";
import { Segmented } from "./Segmented";

afterEach(cleanup);

describe("CountBadge", () => {
  it.each([
    { count: 0, text: null },
    { count: -3, text: null },
    { count: Number.NaN, text: null },
    { count: 1, text: "1" },
    { count: 999, text: "999" },
    { count: 1000, text: "999+" },
  ])("count $count shows $text", ({ count, text }) => {
    const { container } = render(<CountBadge count={count} />);
    expect(container.textContent || null).toBe(text);
  });
});

describe("Input", () => {
  it.each([
    { props: { error: "Плохо", hint: "Подсказка" }, shown: "Плохо", describedBy: "f-error", invalid: "true" },
    { props: { hint: "Подсказка" }, shown: "Подсказка", describedBy: "f-hint", invalid: null },
    { props: {}, shown: null, describedBy: null, invalid: null },
  ])("with $props describes the field by $describedBy", ({ props, shown, describedBy, invalid }) => {
    render(<Input id="f" label="Поле" {...props} />);
    const input = screen.getByLabelText("Поле");
    expect(input.getAttribute("aria-describedby")).toBe(describedBy);
    expect(input.getAttribute("aria-invalid")).toBe(invalid);
    if (describedBy) expect(document.getElementById(describedBy)?.textContent).toBe(shown);
    expect(screen.queryByText("Подсказка") !== null).toBe(shown === "Подсказка");
    if (props.error) expect(screen.getByRole("alert").textContent).toBe("Плохо");
  });

  it("ties the label to a generated id when none is given", () => {
    render(<Input label="Имя" hint="h" />);
    const input = screen.getByLabelText("Имя");
    expect(input.id).not.toBe("");
    expect(input.getAttribute("aria-describedby")).toBe(`${input.id}-hint`);
  });
});

describe("Button", () => {
  it("while loading is disabled, busy and shows a spinner instead of its icon", () => {
    const onClick = vi.fn();
    render(
      <Button loading icon={<svg data-testid="icon" />} onClick={onClick}>
        Сохранить
      </Button>,
    );
    const button = screen.getByRole("button", { name: /Сохранить/ });
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
    expect(button).toHaveProperty("disabled", true);
    expect(button.getAttribute("aria-busy")).toBe("true");
    expect(screen.queryByTestId("icon")).toBeNull();
    expect(screen.getByRole("status", { name: "Загрузка" })).toBeTruthy();
  });

  it("keeps the type the caller passes and the HTML default otherwise", () => {
    render(
      <form>
        <Button>a</Button>
        <Button type="button">b</Button>
      </form>,
    );
    expect(screen.getByText("a").getAttribute("type")).toBeNull();
    expect(screen.getByText("b").getAttribute("type")).toBe("button");
  });
});

describe("Segmented", () => {
  it("reports every click, also on the selected option", () => {
    const onChange = vi.fn();
    render(
      <Segmented label="Тема" value="a" onChange={onChange} options={[{ value: "a", label: "A" }, { value: "b", label: "B" }]} />,
    );
    fireEvent.click(screen.getByRole("radio", { name: "A" }));
    fireEvent.click(screen.getByRole("radio", { name: "B" }));
    expect(onChange.mock.calls).toEqual([["a"], ["b"]]);
    expect(screen.getByRole("radiogroup", { name: "Тема" })).toBeTruthy();
    expect(screen.getByRole("radio", { name: "A" }).getAttribute("aria-checked")).toBe("true");
  });
});
