import { Copy, Forward, Pencil, Reply, Trash2 } from "lucide-react";
import type { ComponentType, ReactNode } from "react";
import { cn } from "@/ui/cn";
import { menuItem, menuSeparator } from "@/ui/menu";
import { QUICK_REACTIONS, menuEntries, reacted, type BubbleProps, type BubbleState } from "./bubble-model";

interface ItemProps {
  className?: string;
  onSelect?: (event: Event) => void;
  children?: ReactNode;
  "aria-label"?: string;
}

/** The menu primitive the items go into: the context menu's or the dropdown's. */
export interface MenuKit {
  Item: ComponentType<ItemProps>;
  CheckboxItem: ComponentType<ItemProps & { checked?: boolean | "indeterminate" }>;
  Separator: ComponentType<{ className?: string }>;
}

function copyText(text: string) {
  // A refused clipboard leaves nothing to tell the user about.
  void navigator.clipboard?.writeText(text).catch(() => undefined);
}

/** A message's actions, the same list in the context menu and in the hover dropdown. */
export function MenuItems({ kit, props, state }: { kit: MenuKit; props: BubbleProps; state: BubbleState }) {
  const { message, meId } = props;
  const { Item, CheckboxItem, Separator } = kit;
  return (
    <>
      {menuEntries(props, state).map((entry) => {
        switch (entry) {
          case "reactions":
            return (
              <div key={entry}>
                <div className="flex gap-0.5 px-1 pb-1">
                  {QUICK_REACTIONS.map((emoji) => {
                    const on = reacted(message, emoji, meId);
                    return (
                      <CheckboxItem
                        key={emoji}
                        checked={on}
                        aria-label={`Реакция ${emoji}`}
                        onSelect={() => props.onReact(emoji, !on)}
                        className={cn(
                          "flex size-9 cursor-default items-center justify-center rounded-full text-xl outline-none select-none",
                          "data-highlighted:bg-surface-2",
                          on && "bg-accent-soft",
                        )}
                      >
                        {emoji}
                      </CheckboxItem>
                    );
                  })}
                </div>
                <Separator className={menuSeparator} />
              </div>
            );
          case "reply":
            return (
              <Item key={entry} className={menuItem} onSelect={props.onReply}>
                <Reply size={16} aria-hidden="true" /> Ответить
              </Item>
            );
          case "copy":
            return (
              <Item key={entry} className={menuItem} onSelect={() => copyText(message.body ?? "")}>
                <Copy size={16} aria-hidden="true" /> Копировать текст
              </Item>
            );
          case "forward":
            return (
              <Item key={entry} className={menuItem} onSelect={props.onForward}>
                <Forward size={16} aria-hidden="true" /> Переслать
              </Item>
            );
          case "edit":
            return (
              <Item key={entry} className={menuItem} onSelect={props.onEdit}>
                <Pencil size={16} aria-hidden="true" /> Изменить
              </Item>
            );
          case "delete":
            return (
              <Item key={entry} className={cn(menuItem, "text-danger")} onSelect={props.onDelete}>
                <Trash2 size={16} aria-hidden="true" /> Удалить
              </Item>
            );
        }
      })}
    </>
  );
}
