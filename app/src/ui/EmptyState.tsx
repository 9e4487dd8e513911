import type { ReactNode } from "react";

export interface EmptyStateProps {
  icon?: ReactNode;
  title: ReactNode;
  text?: ReactNode;
  action?: ReactNode;
}

export function EmptyState({ icon, title, text, action }: EmptyStateProps) {
  return (
    <div className="flex flex-col items-center justify-center gap-3 px-8 py-12 text-center">
      <div className="flex size-16 items-center justify-center rounded-card bg-accent-soft text-accent">{icon}</div>
      <div className="font-semibold text-fg">{title}</div>
      {text ? <div className="max-w-xs text-sm text-muted">{text}</div> : null}
      {action}
    </div>
  );
}
