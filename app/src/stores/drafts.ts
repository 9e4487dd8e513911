// Unsent texts live in page memory only: per chat, never stored. They belong to the account that
// typed them, so they go when the view store is reset at sign-out (`useUi.reset`): another
// account signing in on this page must not find them, nor the same one an edit it left open.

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

/** Forgets every unsent text and every edit's saved text. */
export function clearDrafts(): void {
  drafts.clear();
  draftsBeforeEdit.clear();
}
