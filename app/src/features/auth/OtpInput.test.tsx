import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { OtpInput, otpDigits } from "./OtpInput";

afterEach(cleanup);

function Harness({ onComplete, length = 6 }: { onComplete: (digits: string) => void; length?: number }) {
  const [value, setValue] = useState("");
  return <OtpInput length={length} value={value} onChange={setValue} onComplete={onComplete} />;
}

const field = () => screen.getByLabelText("Код подтверждения") as HTMLInputElement;
const boxes = () => [...document.querySelectorAll("[data-otp-box]")].map((box) => box.textContent);

describe("the code input", () => {
  it.each([
    { text: "12-34-56", digits: "123456" },
    { text: " 1 2 3 4 5 6 7 8", digits: "123456" },
    { text: "code: 654321.", digits: "654321" },
    { text: "abc", digits: "" },
    { text: "１２３", digits: "" },
  ])("keeps the digits of $text", ({ text, digits }) => {
    expect(otpDigits(text, 6)).toBe(digits);
  });

  it("fills its boxes from a paste with dashes and completes once", () => {
    const onComplete = vi.fn();
    render(<Harness onComplete={onComplete} />);
    // The field itself sets no length limit: a browser would cut "12-34-56" to its first six characters.
    expect(field().maxLength).toBe(-1);
    fireEvent.change(field(), { target: { value: "12-34-56" } });
    expect(boxes()).toEqual(["1", "2", "3", "4", "5", "6"]);
    expect(onComplete).toHaveBeenCalledExactlyOnceWith("123456");
  });

  it("ignores letters, and backspace walks back across the boxes", () => {
    const onComplete = vi.fn();
    render(<Harness onComplete={onComplete} />);
    fireEvent.change(field(), { target: { value: "4" } });
    fireEvent.change(field(), { target: { value: "4x" } });
    fireEvent.change(field(), { target: { value: "47" } });
    expect(boxes()).toEqual(["4", "7", "", "", "", ""]);
    fireEvent.change(field(), { target: { value: "4" } });
    expect(boxes()).toEqual(["4", "", "", "", "", ""]);
    fireEvent.change(field(), { target: { value: "" } });
    expect(boxes()).toEqual(["", "", "", "", "", ""]);
    expect(field().value).toBe("");
    expect(onComplete).not.toHaveBeenCalled();
  });

  it("draws as many boxes as the length and completes at that length", () => {
    const onComplete = vi.fn();
    render(<Harness onComplete={onComplete} length={4} />);
    expect(boxes()).toHaveLength(4);
    fireEvent.change(field(), { target: { value: "98765" } });
    expect(onComplete).toHaveBeenCalledExactlyOnceWith("9876");
  });

  it("takes the focus when created", () => {
    render(<Harness onComplete={() => {}} />);
    expect(document.activeElement).toBe(field());
  });
});
