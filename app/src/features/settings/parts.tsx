import type { HTMLAttributes, ReactNode } from "react";
import { cn, Switch } from "@/ui";

// The building blocks every settings section is made of.

export function Section({ title, description, children }: { title: string; description?: ReactNode; children?: ReactNode }) {
  return (
    <section className="flex flex-col gap-4" aria-label={title}>
      <div className="flex flex-col gap-1">
        <h3 className="text-lg font-semibold tracking-tight text-fg">{title}</h3>
        {description ? <p className="text-sm text-muted">{description}</p> : null}
      </div>
      <div className="flex flex-col gap-3">{children}</div>
    </section>
  );
}

export function Card({ className, ...rest }: HTMLAttributes<HTMLDivElement>) {
  return <div {...rest} className={cn("rounded-card border border-line bg-surface/70 p-4", className)} />;
}

/** The soft-accent tile an icon sits in. */
export function IconTile({ children }: { children: ReactNode }) {
  return (
    <span className="flex size-9 shrink-0 items-center justify-center rounded-[12px] bg-accent-soft text-accent" aria-hidden="true">
      {children}
    </span>
  );
}

export interface ToggleCardProps {
  title: string;
  text?: ReactNode;
  icon?: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  /** The switch's accessible label when it is not the title. */
  switchLabel?: string;
  disabled?: boolean;
}

export function ToggleCard({ title, text, icon, checked, onChange, switchLabel, disabled }: ToggleCardProps) {
  return (
    <Card className="flex items-center gap-3">
      {icon ? <IconTile>{icon}</IconTile> : null}
      <div className="flex min-w-0 flex-1 flex-col gap-0.5">
        <span className="text-[15px] font-medium text-fg">{title}</span>
        {text ? <span className="text-[13px] text-muted">{text}</span> : null}
      </div>
      <Switch checked={checked} onCheckedChange={onChange} label={switchLabel ?? title} disabled={disabled} />
    </Card>
  );
}
