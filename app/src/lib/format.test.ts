import { describe, expect, it } from "vitest";
import { formatBytes } from "./format";

describe("formatBytes", () => {
  it.each([
    [0, "0 Б"],
    [1023, "1023 Б"],
    [1024, "1.0 КБ"],
    [1536, "1.5 КБ"],
    [10 * 1024 - 1, "10.0 КБ"],
    [10 * 1024 * 1024, "10 МБ"],
    [104_857_616, "100 МБ"],
    [5 * 1024 ** 3, "5.0 ГБ"],
    [2048 * 1024 ** 3, "2048 ГБ"],
  ])("reads %d bytes as %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});
