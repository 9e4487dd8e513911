// Where the call screens attach to the conversation: the call buttons in the header and the
// banner of a running call under it. Both draw nothing until the call engine is in.

export function CallButtonsSlot(_props: { doriId: string; disabled: boolean }) {
  return null;
}

export function OngoingCallBannerSlot(_props: { doriId: string }) {
  return null;
}
