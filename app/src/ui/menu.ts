// Class lists for menus that screens build on the dropdown and context-menu primitives.
export const menuContent =
  "glass-strong z-50 min-w-[220px] rounded-2xl border border-line p-1.5 shadow-lift";

export const menuItem =
  "flex cursor-default items-center gap-2.5 rounded-[10px] px-2.5 py-2 text-sm text-fg outline-none select-none data-highlighted:bg-surface-2 data-disabled:opacity-40";

export const menuSeparator = "my-1 h-px bg-line";
