import type { DoriPreviewRef } from "@/stores/ui";
import { useUi } from "@/stores/ui";
import { Button } from "@/ui";

// Stand-in for the join preview until its screen lands: which chat is being previewed.

export function DoriPreviewView({ preview }: { preview: DoriPreviewRef }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3" data-preview-kind={preview.kind}>
      <p className="font-semibold text-fg">{preview.kind === "username" ? `@${preview.value}` : preview.value}</p>
      <Button variant="secondary" size="sm" onClick={() => useUi.getState().closePreview()}>
        Закрыть
      </Button>
    </div>
  );
}
