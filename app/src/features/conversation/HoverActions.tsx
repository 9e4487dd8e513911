import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { MoreHorizontal, Reply } from "lucide-react";
import type { KeyboardEvent, PointerEvent, ReactNode } from "react";
import { cn } from "@/ui/cn";
import { IconButton, iconButtonClass } from "@/ui/IconButton";
import { menuContent } from "@/ui/menu";

const REPLY = "Ответить";
const MENU = "Действия с сообщением";
const LOOK = iconButtonClass({ size: "sm" });
/** Keys that open a menu from its button, as the menu's own trigger takes them. */
const OPENING_KEYS = new Set(["Enter", " ", "ArrowDown"]);

/** Marks a hover-action button, so focus can be handed from a stand-in to the real one. */
export const HOVER_ACTION = "data-hover-action";

export interface HoverActionsProps {
  canReply: boolean;
  onReply(): void;
  open: boolean;
  onOpenChange(open: boolean): void;
  /**
   * Whether the real controls are mounted. A long history draws thousands of rows that are
   * never pointed at; each would otherwise build a menu, two animated buttons and their icons.
   * Until the pointer or focus comes to the row, plain buttons of the same size stand in for
   * them: unseen, since the actions show only on a row that is pointed at or focused, and such a
   * row has come alive by then.
   */
  live: boolean;
  /** The items of the menu, drawn only while it is open. */
  menu: ReactNode;
  /**
   * Held for a message the server does not have yet: its room is kept, nothing of it shows, and
   * nothing in it can be pointed at, focused or read out until the message is accepted.
   */
  dormant?: boolean;
}

/** The reply button and the menu button beside a bubble, seen while its row is pointed at or focused. */
export function HoverActions({ canReply, onReply, open, onOpenChange, live, menu, dormant = false }: HoverActionsProps) {
  return (
    <div
      className={cn(
        "flex shrink-0 items-center gap-0.5 self-center opacity-0 transition-opacity duration-150",
        "group-hover/row:opacity-100 group-focus-within/row:opacity-100 [@media(hover:none)]:hidden",
        open && "opacity-100",
        dormant && "invisible",
      )}
      // React 18 passes the attribute on only as a string.
      {...(dormant ? { inert: "", "aria-hidden": true } : {})}
    >
      {live ? (
        <>
          {canReply ? (
            <IconButton label={REPLY} size="sm" tooltip={false} onClick={onReply} {...{ [HOVER_ACTION]: "reply" }}>
              <Reply size={16} />
            </IconButton>
          ) : null}
          <DropdownMenu.Root open={open} onOpenChange={onOpenChange}>
            <DropdownMenu.Trigger asChild>
              <IconButton label={MENU} size="sm" tooltip={false} {...{ [HOVER_ACTION]: "menu" }}>
                <MoreHorizontal size={16} />
              </IconButton>
            </DropdownMenu.Trigger>
            <DropdownMenu.Portal>
              <DropdownMenu.Content side="top" align="center" sideOffset={6} className={menuContent}>
                {menu}
              </DropdownMenu.Content>
            </DropdownMenu.Portal>
          </DropdownMenu.Root>
        </>
      ) : (
        <>
          {canReply ? (
            <button type="button" aria-label={REPLY} className={LOOK} onClick={onReply} {...{ [HOVER_ACTION]: "reply" }} />
          ) : null}
          <button
            type="button"
            aria-label={MENU}
            aria-haspopup="menu"
            aria-expanded={false}
            data-state="closed"
            className={LOOK}
            // Reached before the row came alive (a script's click, a key): opens the real menu.
            onPointerDown={(event: PointerEvent) => event.button === 0 && !event.ctrlKey && onOpenChange(true)}
            onKeyDown={(event: KeyboardEvent) => {
              if (!OPENING_KEYS.has(event.key)) return;
              event.preventDefault();
              onOpenChange(true);
            }}
            {...{ [HOVER_ACTION]: "menu" }}
          />
        </>
      )}
    </div>
  );
}
