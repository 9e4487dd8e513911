import { Copy, Download } from "lucide-react";
import { saveBlob } from "@/lib/media";
import { Button, toast } from "@/ui";

export const BACKUP_CODES_FILE = "vexo-chat-backup-codes.txt";

/** Offers the codes as a UTF-8 text file; the link's object URL is released a second later. */
export function downloadBackupCodes(codes: readonly string[]): void {
  const url = URL.createObjectURL(new Blob([codes.join("\n")], { type: "text/plain;charset=utf-8" }));
  saveBlob(url, BACKUP_CODES_FILE);
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

/** Codes shown once, kept only in this page's memory. */
export function BackupCodes({ codes }: { codes: readonly string[] }) {
  const copy = () => {
    void navigator.clipboard
      .writeText(codes.join("\n"))
      .then(() => toast("Коды скопированы", "success"))
      .catch(() => undefined);
  };
  return (
    <div className="flex flex-col gap-3 rounded-card border border-amber-400/40 bg-amber-300/15 p-4" data-testid="backup-codes">
      <span className="text-[15px] font-semibold text-fg">Резервные коды</span>
      <p className="text-[13px] text-muted">
        Сохраните их в надёжном месте. Каждый код подходит один раз, если телефон с приложением-аутентификатором недоступен. Больше
        они не покажутся.
      </p>
      <ul className="grid grid-cols-2 gap-x-6 gap-y-1 font-mono text-sm text-fg" data-selectable="">
        {codes.map((code) => (
          <li key={code}>{code}</li>
        ))}
      </ul>
      <div className="flex gap-2">
        <Button size="sm" variant="secondary" icon={<Copy size={16} aria-hidden="true" />} onClick={copy}>
          Скопировать
        </Button>
        <Button size="sm" variant="secondary" icon={<Download size={16} aria-hidden="true" />} onClick={() => downloadBackupCodes(codes)}>
          Скачать .txt
        </Button>
      </div>
    </div>
  );
}
