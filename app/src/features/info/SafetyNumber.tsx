import { useQuery } from "@tanstack/react-query";
import { Lock } from "lucide-react";
import { humanError } from "@/lib/api-error";
import { services } from "@/lib/services";
import { Skeleton } from "@/ui";

export const NOT_SET_UP_TEXT = "Собеседник ещё не настроил шифрование на своих устройствах.";

/** This device's keys are missing: the number cannot be computed, which is not the peer's state. */
class NoOwnKeysError extends Error {
  constructor() {
    super("Шифрование на этом устройстве ещё не готово");
  }
}

/** The number split at its blanks, three groups a row. */
export function safetyRows(number: string): string[][] {
  const groups = number.split(" ").filter((group) => group !== "");
  const rows: string[][] = [];
  for (let i = 0; i < groups.length; i += 3) rows.push(groups.slice(i, i + 3));
  return rows;
}

/** The code two people compare to know that nobody sits between their devices. */
export function SafetyNumber({ doriId, meId, peerId }: { doriId: string; meId: string; peerId: string }) {
  const number = useQuery({
    queryKey: ["safety", doriId],
    queryFn: async () => {
      const { e2ee } = services();
      if (e2ee.keyId === null) throw new NoOwnKeysError();
      return e2ee.safetyNumberFor(doriId, meId, peerId);
    },
  });

  return (
    <section className="mx-4 flex flex-col gap-2 rounded-card bg-surface-2/60 p-4" aria-label="Сквозное шифрование">
      <div className="flex items-center gap-2 font-semibold text-fg">
        <Lock size={16} className="text-accent" />
        Сквозное шифрование
      </div>
      <p className="text-sm text-muted">
        Сообщения и файлы шифруются на ваших устройствах. Сравните код с собеседником при встрече или по другому каналу.
      </p>
      {number.isPending ? (
        <Skeleton className="h-14 w-full" />
      ) : number.isError ? (
        // A failed look-up must not read as the peer's state on a screen people trust for security.
        <p role="alert" className="text-sm text-danger">
          Не удалось проверить код безопасности: {number.error instanceof NoOwnKeysError ? number.error.message : humanError(number.error)}
        </p>
      ) : number.data === null ? (
        <p className="text-sm text-muted">{NOT_SET_UP_TEXT}</p>
      ) : (
        <div className="flex flex-col gap-1 font-mono text-lg tracking-wider text-fg" data-selectable data-testid="safety-number">
          {safetyRows(number.data).map((row) => (
            <span key={row.join(" ")}>{row.join(" ")}</span>
          ))}
        </div>
      )}
    </section>
  );
}
