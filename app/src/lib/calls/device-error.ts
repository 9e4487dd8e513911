/** The text shown when a microphone or camera cannot be opened, by the failure's name. */
export function deviceError(error: unknown): string {
  const name = typeof error === "object" && error !== null && "name" in error ? String(error.name) : "";
  switch (name) {
    case "NotAllowedError":
    case "SecurityError":
      return "Нет доступа к микрофону или камере. Разрешите его в настройках системы";
    case "NotFoundError":
      return "Микрофон или камера не найдены";
    case "NotReadableError":
      return "Устройство занято другим приложением";
    default:
      return "Не удалось включить устройство";
  }
}
