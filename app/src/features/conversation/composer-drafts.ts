// Unsent texts live in page memory only: per chat, for the page's life, never stored.

/** The unsent text of each chat, by chat id. */
export const drafts = new Map<string, string>();

/**
 * The text a chat held when an edit began. An edit fills the field with the edited message's
 * body; cancelling or finishing it gives the unsent text back instead of an empty field.
 */
export const draftsBeforeEdit = new Map<string, string>();

export function draftOf(doriId: string): string {
  return drafts.get(doriId) ?? "";
}

export function writeDraft(doriId: string, text: string): void {
  if (text === "") drafts.delete(doriId);
  else drafts.set(doriId, text);
}
