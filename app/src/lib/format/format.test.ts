import { describe, expect, it, vi } from "vitest";

// A zone that moves its clocks: in Berlin 31 March 2024 lasts 23 hours and 27 October 2024
// lasts 25, so the midnights around them lie 23 and 25 hours apart.
vi.hoisted(() => {
  process.env.TZ = "Europe/Berlin";
});

import { formatBytes, formatCallDuration, formatDayLabel, formatDoriTime, formatLastSeen, formatTime, plural, sameDay } from ".";

// Wednesday 12 June 2024, 12:00 in Berlin (summer time, UTC+2).
const NOW = "2024-06-12T10:00:00Z";
const secondsBefore = (s: number) => new Date(Date.parse(NOW) - s * 1000).toISOString();

describe("formatTime", () => {
  it.each([
    ["2024-06-12T10:00:00Z", "12:00"],
    ["2024-01-05T07:03:00Z", "08:03"], // winter time, leading zero
    ["2024-01-05T23:30:00Z", "00:30"], // already the next local day
  ])("%s reads %s", (iso, text) => expect(formatTime(iso)).toBe(text));
});

describe("formatDoriTime", () => {
  it.each([
    ["earlier today", "2024-06-12T06:15:00Z", NOW, "08:15"],
    ["just after local midnight", "2024-06-11T22:30:00Z", NOW, "00:30"],
    ["yesterday", "2024-06-11T10:00:00Z", NOW, "вчера"],
    ["yesterday a minute before midnight", "2024-06-11T21:59:00Z", NOW, "вчера"],
    ["two days ago", "2024-06-10T10:00:00Z", NOW, "пн"],
    ["six days ago", "2024-06-06T10:00:00Z", NOW, "чт"],
    ["a future date", "2024-06-14T10:00:00Z", NOW, "пт"],
    ["seven days ago", "2024-06-05T10:00:00Z", NOW, "5 июн"],
    ["earlier this year", "2024-01-15T10:00:00Z", NOW, "15 янв"],
    ["a month written without a dot", "2024-05-15T10:00:00Z", NOW, "15 мая"],
    ["another year", "2023-12-31T10:00:00Z", NOW, "31.12.23"],
    // The midnights around the 23-hour and the 25-hour day are not one day apart.
    ["the day before across the spring change", "2024-03-31T10:00:00Z", "2024-04-01T10:00:00Z", "вс"],
    ["the day before across the autumn change", "2024-10-27T11:00:00Z", "2024-10-28T11:00:00Z", "вс"],
    ["yesterday in the week after the change", "2024-04-01T10:00:00Z", "2024-04-02T10:00:00Z", "вчера"],
  ])("%s", (_case, iso, now, text) => expect(formatDoriTime(iso, now)).toBe(text));

  it("takes the current time when not given one", () => {
    expect(formatDoriTime(new Date().toISOString())).toMatch(/^\d\d:\d\d$/);
  });
});

describe("formatDayLabel", () => {
  it.each([
    ["today", "2024-06-12T05:00:00Z", NOW, "Сегодня"],
    ["yesterday", "2024-06-11T05:00:00Z", NOW, "Вчера"],
    ["earlier this year", "2024-06-05T10:00:00Z", NOW, "5 июня"],
    ["another year", "2023-06-05T10:00:00Z", NOW, "5 июня 2023 г."],
    ["the day before the 23-hour day's end", "2024-03-31T10:00:00Z", "2024-04-01T10:00:00Z", "31 марта"],
    ["the day before the 25-hour day's end", "2024-10-27T11:00:00Z", "2024-10-28T11:00:00Z", "27 октября"],
  ])("%s", (_case, iso, now, text) => expect(formatDayLabel(iso, now)).toBe(text));
});

describe("sameDay", () => {
  it.each([
    ["local 00:00 and 23:59 of one day", "2024-06-11T22:00:00Z", "2024-06-12T21:59:00Z", true],
    ["the same UTC date on two local days", "2024-06-12T10:00:00Z", "2024-06-12T22:30:00Z", false],
    ["both ends of the 23-hour day", "2024-03-30T23:00:00Z", "2024-03-31T21:59:00Z", true],
    ["both ends of the 25-hour day", "2024-10-26T22:00:00Z", "2024-10-27T22:59:00Z", true],
    ["midnight after the 25-hour day", "2024-10-26T22:00:00Z", "2024-10-27T23:00:00Z", false],
  ])("%s", (_case, a, b, same) => {
    expect(sameDay(a, b)).toBe(same);
    expect(sameDay(b, a)).toBe(same);
  });
});

describe("formatLastSeen", () => {
  it.each([
    ["never", null, NOW, "был(а) давно"],
    ["10 s in the future", secondsBefore(-10), NOW, "был(а) только что"],
    ["29 s ago", secondsBefore(29), NOW, "был(а) только что"],
    ["30 s ago", secondsBefore(30), NOW, "был(а) только что"],
    ["59 s ago", secondsBefore(59), NOW, "был(а) только что"],
    ["a minute ago", secondsBefore(60), NOW, "был(а) 1 минуту назад"],
    ["89 s ago", secondsBefore(89), NOW, "был(а) 1 минуту назад"],
    ["90 s ago", secondsBefore(90), NOW, "был(а) 2 минуты назад"],
    ["5 minutes ago", secondsBefore(300), NOW, "был(а) 5 минут назад"],
    ["21 minutes ago", secondsBefore(21 * 60), NOW, "был(а) 21 минуту назад"],
    ["59 minutes ago", secondsBefore(59 * 60), NOW, "был(а) 59 минут назад"],
    ["59.5 minutes ago rounds to an hour", secondsBefore(3570), NOW, "был(а) сегодня в 11:00"],
    ["yesterday evening", "2024-06-11T20:00:00Z", NOW, "был(а) вчера в 22:00"],
    ["last week", "2024-06-01T10:00:00Z", NOW, "был(а) 1 июня"],
    ["another year, shown without it", "2023-06-01T10:00:00Z", NOW, "был(а) 1 июня"],
    ["the day before across the spring change", "2024-03-31T10:00:00Z", "2024-04-01T10:00:00Z", "был(а) 31 марта"],
  ])("%s", (_case, iso, now, text) => expect(formatLastSeen(iso, now)).toBe(text));
});

describe("plural", () => {
  const form = (n: number) => plural(n, "one", "few", "many");
  it.each([1, 21, 101, 1001, 31])("%i takes one", (n) => expect(form(n)).toBe("one"));
  it.each([2, 3, 4, 22, 34, 102])("%i takes few", (n) => expect(form(n)).toBe("few"));
  it.each([0, 5, 11, 12, 13, 14, 20, 25, 30, 111, 112, 114])("%i takes many", (n) => expect(form(n)).toBe("many"));
});

describe("formatBytes", () => {
  it.each([
    [0, "0 Б"],
    [1023, "1023 Б"],
    [1024, "1.0 КБ"],
    [1536, "1.5 КБ"],
    [10 * 1024 - 1, "10.0 КБ"],
    [10 * 1024, "10 КБ"],
    [1024 * 1024, "1.0 МБ"],
    [10 * 1024 * 1024, "10 МБ"],
    [1.5 * 1024 ** 3, "1.5 ГБ"],
    [2048 * 1024 ** 3, "2048 ГБ"],
  ])("%i bytes read %s", (bytes, text) => expect(formatBytes(bytes)).toBe(text));
});

describe("formatCallDuration", () => {
  it.each([
    [0, "0 с"],
    [59, "59 с"],
    [60, "1 мин"],
    [65, "1 мин 5 с"],
    [120, "2 мин"],
    [3599, "59 мин 59 с"],
    [3600, "1 ч 0 мин"],
    [3661, "1 ч 1 мин"],
    [7325, "2 ч 2 мин"],
  ])("%i s read %s", (seconds, text) => expect(formatCallDuration(seconds)).toBe(text));
});
