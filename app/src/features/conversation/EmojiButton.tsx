import { useState } from "react";
import { lazyScreen } from "@/ui/lazy-screen";
import { EmojiTrigger } from "./EmojiTrigger";

// The panel and its popover come with the first press of the button; the press then opens it.
const EmojiPopover = lazyScreen(
  () => import("./EmojiPopover").then((module) => module.EmojiPopover),
  () => <EmojiTrigger />,
);

export function EmojiButton({ onPick }: { onPick: (emoji: string) => void }) {
  const [pressed, setPressed] = useState(false);
  if (!pressed) return <EmojiTrigger onPointerEnter={() => void EmojiPopover.preload().catch(() => {})} onClick={() => setPressed(true)} />;
  return <EmojiPopover onPick={onPick} initiallyOpen />;
}
