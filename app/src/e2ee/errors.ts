export class E2eeUnavailableError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "E2eeUnavailableError";
  }
}

export const NOT_READY_TEXT = "Шифрование ещё не готово на этом устройстве";
export const NO_PEER_TEXT = "Собеседник ещё не открыл vexo chat — отправить зашифрованное сообщение пока нельзя";
/** What a message shows when opening it was tried on this device and failed. */
export const UNREADABLE_TEXT = "Не удалось расшифровать на этом устройстве";
