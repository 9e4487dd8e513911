import { ERROR_CODES } from "@vexo/shared/errors";
import { describe, expect, it } from "vitest";
import { ApiError, type ApiErrorCode, humanError } from "./api-error";

const TEXTS: Array<[ApiErrorCode, string]> = [
  ["network", "Нет соединения с сервером"],
  ["rate_limited", "Слишком много попыток. Попробуйте позже"],
  ["captcha_required", "Подтвердите, что вы не робот"],
  ["country_not_allowed", "Эта страна пока не поддерживается"],
  ["otp_invalid", "Неверный код"],
  ["otp_expired", "Срок действия кода истёк — запросите новый"],
  ["otp_attempts_exceeded", "Слишком много попыток — запросите новый код"],
  ["otp_resend_too_early", "Код уже отправлен, подождите немного"],
  ["otp_delivery_failed", "Не удалось отправить код. Попробуйте другой способ"],
  ["username_taken", "Это имя пользователя уже занято"],
  ["oauth_not_linked", "Этот Google-аккаунт не привязан. Войдите по номеру и привяжите его в настройках"],
  ["group_full", "В группе уже максимум участников"],
  ["calls_unavailable", "Звонки на этом сервере не настроены"],
  ["pin_limit", "Можно закрепить не больше 15 чатов"],
  ["two_factor_invalid", "Неверный код"],
  ["account_banned", "Аккаунт заблокирован администратором"],
  ["registration_closed", "Регистрация новых аккаунтов временно закрыта"],
  ["forbidden", "Недостаточно прав"],
  ["not_found", "Не найдено"],
  ["validation_failed", "Проверьте введённые данные"],
  ["internal", "Что-то пошло не так"],
];

const SERVER_WORDED: ApiErrorCode[] = [
  "bad_request",
  "unauthorized",
  "conflict",
  "captcha_failed",
  "session_revoked",
  "refresh_reused",
  "oauth_failed",
  "payload_too_large",
];

const error = (code: ApiErrorCode, details?: unknown) =>
  new ApiError({ status: code === "network" ? 0 : 400, code, message: `server: ${code}`, details });

describe("humanError", () => {
  it("covers every server code exactly once, with a text or the server's message", () => {
    const covered = [...TEXTS.map(([code]) => code), ...SERVER_WORDED].filter((c) => c !== "network");
    expect([...covered].sort()).toEqual([...ERROR_CODES].sort());
  });

  it.each(TEXTS)("shows its own text for %s", (code, text) => {
    expect(humanError(error(code))).toBe(text);
  });

  it.each(SERVER_WORDED)("shows the server's message for %s", (code) => {
    expect(humanError(error(code))).toBe(`server: ${code}`);
  });

  it.each([
    { details: { remainingAttempts: 3 }, text: "Неверный код. Осталось попыток: 3" },
    { details: { remainingAttempts: 0 }, text: "Неверный код. Осталось попыток: 0" },
    { details: undefined, text: "Неверный код" },
    { details: {}, text: "Неверный код" },
    { details: [3], text: "Неверный код" },
    { details: "3", text: "Неверный код" },
  ])("tells otp_invalid with details $details as $text", ({ details, text }) => {
    expect(humanError(error("otp_invalid", details))).toBe(text);
  });

  it("adds no count to other codes that carry remainingAttempts", () => {
    expect(humanError(error("two_factor_invalid", { remainingAttempts: 3 }))).toBe("Неверный код");
  });

  it.each([new Error("boom"), "text", null, undefined, { code: "network" }])(
    "shows the general text for %j, which is not an ApiError",
    (value) => {
      expect(humanError(value)).toBe("Что-то пошло не так");
    },
  );
});

describe("ApiError", () => {
  it("is an Error whose message is the server's and whose network flag follows the code", () => {
    const failure = new ApiError({ status: 0, code: "network", message: "dns failed" });
    expect(failure).toBeInstanceOf(Error);
    expect(failure.message).toBe("dns failed");
    expect(failure.isNetwork).toBe(true);
    expect(new ApiError({ status: 500, code: "internal", message: "x" }).isNetwork).toBe(false);
  });
});
