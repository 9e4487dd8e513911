import type { ErrorCode } from "@vexo/shared/errors";

export type ApiErrorCode = ErrorCode | "network";

export interface ApiErrorInit {
  status: number;
  code: ApiErrorCode;
  message: string;
  details?: unknown;
  retryAfterSec?: number;
}

/** The error of every failed server call; status 0 and code `network` when no answer came. */
export class ApiError extends Error {
  readonly status: number;
  readonly code: ApiErrorCode;
  readonly details?: unknown;
  readonly retryAfterSec?: number;

  constructor(init: ApiErrorInit) {
    super(init.message);
    this.name = "ApiError";
    this.status = init.status;
    this.code = init.code;
    if (init.details !== undefined) this.details = init.details;
    if (init.retryAfterSec !== undefined) this.retryAfterSec = init.retryAfterSec;
  }

  get isNetwork(): boolean {
    return this.code === "network";
  }
}

const FALLBACK = "Что-то пошло не так";

/** Codes without a text here show the server's own message. */
export const ERROR_TEXTS: Partial<Record<ApiErrorCode, string>> = {
  network: "Нет соединения с сервером",
  rate_limited: "Слишком много попыток. Попробуйте позже",
  captcha_required: "Подтвердите, что вы не робот",
  country_not_allowed: "Эта страна пока не поддерживается",
  otp_invalid: "Неверный код",
  otp_expired: "Срок действия кода истёк — запросите новый",
  otp_attempts_exceeded: "Слишком много попыток — запросите новый код",
  otp_resend_too_early: "Код уже отправлен, подождите немного",
  otp_delivery_failed: "Не удалось отправить код. Попробуйте другой способ",
  username_taken: "Это имя пользователя уже занято",
  oauth_not_linked: "Этот Google-аккаунт не привязан. Войдите по номеру и привяжите его в настройках",
  group_full: "В группе уже максимум участников",
  calls_unavailable: "Звонки на этом сервере не настроены",
  pin_limit: "Можно закрепить не больше 15 чатов",
  two_factor_invalid: "Неверный код",
  account_banned: "Аккаунт заблокирован администратором",
  registration_closed: "Регистрация новых аккаунтов временно закрыта",
  forbidden: "Недостаточно прав",
  not_found: "Не найдено",
  validation_failed: "Проверьте введённые данные",
  internal: FALLBACK,
};

function remainingAttempts(details: unknown): unknown {
  if (typeof details !== "object" || details === null || Array.isArray(details)) return undefined;
  return Object.hasOwn(details, "remainingAttempts")
    ? (details as { remainingAttempts: unknown }).remainingAttempts
    : undefined;
}

/** The Russian text a screen shows for any error. */
export function humanError(error: unknown): string {
  if (!(error instanceof ApiError)) return FALLBACK;
  const base = ERROR_TEXTS[error.code] ?? error.message;
  if (error.code === "otp_invalid") {
    const left = remainingAttempts(error.details);
    if (left !== undefined) return `${base}. Осталось попыток: ${String(left)}`;
  }
  return base;
}
