import { Smile } from "lucide-react";
import { forwardRef } from "react";
import { IconButton, type IconButtonProps } from "@/ui/IconButton";

/** The composer's emoji button, the same before and after its panel has loaded. */
export const EmojiTrigger = forwardRef<HTMLButtonElement, Omit<IconButtonProps, "label">>(function EmojiTrigger(props, ref) {
  return (
    <IconButton ref={ref} label="Эмодзи" {...props}>
      <Smile size={20} aria-hidden="true" />
    </IconButton>
  );
});
