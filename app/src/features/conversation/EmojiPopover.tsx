import * as Popover from "@radix-ui/react-popover";
import { useState } from "react";
import { EmojiTrigger } from "./EmojiTrigger";

export const EMOJI = [
  "😀", "😂", "🥰", "😍", "😎", "🤔", "😅", "😭", "😡", "👍", "👎", "🙏",
  "👏", "🔥", "✨", "🎉", "❤️", "💜", "💙", "✅", "👀", "🤝", "🚀", "☕",
] as const;

/** The emoji button and its panel above it; picking one hands it over and closes the panel. */
export function EmojiPopover({ onPick, initiallyOpen = false }: { onPick: (emoji: string) => void; initiallyOpen?: boolean }) {
  const [open, setOpen] = useState(initiallyOpen);
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>
        <EmojiTrigger />
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          side="top"
          align="end"
          sideOffset={12}
          // The field takes the focus back itself once an emoji is in.
          onCloseAutoFocus={(event) => event.preventDefault()}
          className="glass-strong z-50 grid grid-cols-6 gap-1 rounded-[16px] border border-line p-2 shadow-soft"
        >
          {EMOJI.map((emoji) => (
            <button
              key={emoji}
              type="button"
              className="flex size-9 items-center justify-center rounded-[10px] text-xl hover:bg-surface-2"
              onClick={() => {
                onPick(emoji);
                setOpen(false);
              }}
            >
              {emoji}
            </button>
          ))}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
