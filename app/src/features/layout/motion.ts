// The layout's springs: panes that slide over the frame, the desktop information column, and
// the bottom navigation's pill.

export const SLIDE_SPRING = { type: "spring", stiffness: 380, damping: 40 } as const;
export const INFO_COLUMN_SPRING = { type: "spring", stiffness: 380, damping: 38 } as const;
export const NAV_PILL_SPRING = { type: "spring", stiffness: 500, damping: 36 } as const;
