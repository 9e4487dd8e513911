import { RefreshCw } from "lucide-react";
import { humanError } from "@/lib/api-error";
import { Button } from "@/ui";

/** A search the server could not answer: said as such, not as "nothing found", with a retry. */
export function SearchFailure({ error, onRetry }: { error: unknown; onRetry: () => void }) {
  return (
    <div role="alert" className="flex items-center gap-3 px-4 py-3 text-sm">
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="font-medium text-fg">Поиск не удался</span>
        <span className="text-muted">{humanError(error)}</span>
      </div>
      <Button variant="secondary" size="sm" icon={<RefreshCw size={14} />} onClick={onRetry}>
        Повторить
      </Button>
    </div>
  );
}

export function SectionHeading({ children }: { children: string }) {
  return <h3 className="px-4 pt-4 pb-1.5 text-xs font-semibold tracking-wide text-muted uppercase">{children}</h3>;
}
