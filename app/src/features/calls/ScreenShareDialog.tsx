import { useState } from "react";
import { SCREEN_QUALITIES, startScreenShare } from "@/lib/calls";
import type { ScreenFps, ScreenQuality } from "@/stores/call";
import { Button, cn, Dialog, Segmented, Switch } from "@/ui";
import { readScreenShareChoice, writeScreenShareChoice } from "./screen-share-choice";

const LABELS: Record<ScreenQuality, string> = { "720p": "720p", "1080p": "1080p", "1440p": "2K", "2160p": "4K" };
const FPS_OPTIONS = [
  { value: "30", label: "30 к/с · чётко" },
  { value: "60", label: "60 к/с · плавно" },
] as const;

export interface ScreenShareDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

/** The share's quality, frame rate and sound, chosen before the system's picker. */
export function ScreenShareDialog({ open, onOpenChange }: ScreenShareDialogProps) {
  const [choice, setChoice] = useState(readScreenShareChoice);
  const [busy, setBusy] = useState(false);

  const share = async () => {
    setBusy(true);
    writeScreenShareChoice(choice);
    onOpenChange(false);
    try {
      await startScreenShare(choice);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange} title="Демонстрация экрана" description="Выберите качество — затем система предложит экран или окно">
      <div role="radiogroup" aria-label="Качество" className="grid grid-cols-2 gap-2 sm:grid-cols-4">
        {(Object.keys(SCREEN_QUALITIES) as ScreenQuality[]).map((quality) => {
          const preset = SCREEN_QUALITIES[quality];
          const selected = choice.quality === quality;
          return (
            <button
              key={quality}
              type="button"
              role="radio"
              aria-checked={selected}
              onClick={() => setChoice({ ...choice, quality })}
              className={cn(
                "flex flex-col items-center gap-0.5 rounded-control border px-2 py-3 transition-colors",
                selected ? "border-accent bg-accent-soft text-accent" : "border-line bg-surface-2 text-fg hover:bg-surface-3",
              )}
            >
              <span className="text-lg font-semibold">{LABELS[quality]}</span>
              <span className="text-xs text-muted">
                {preset.width}×{preset.height}
              </span>
            </button>
          );
        })}
      </div>
      <div className="mt-4 flex flex-col gap-1.5">
        <span className="text-sm font-medium">Частота кадров</span>
        <Segmented
          label="Частота кадров"
          value={String(choice.fps) as "30" | "60"}
          onChange={(value) => setChoice({ ...choice, fps: Number(value) as ScreenFps })}
          options={FPS_OPTIONS}
        />
      </div>
      <div className="mt-4 flex items-center gap-3">
        <div className="min-w-0 flex-1">
          <div className="text-sm font-medium">Передавать звук</div>
          <div className="text-xs text-muted">Звук вкладки или системы, если устройство это поддерживает</div>
        </div>
        <Switch label="Передавать звук" checked={choice.audio} onCheckedChange={(audio) => setChoice({ ...choice, audio })} />
      </div>
      <p className="mt-4 rounded-control bg-surface-2 p-3 text-xs text-muted">
        Высокое качество требует быстрого интернета: 2K при 60 к/с — около 12 Мбит/с на отправку, 4K — до 20 Мбит/с. Зрителям со слабой связью придёт облегчённая копия 720p.
      </p>
      <Button className="mt-4" block loading={busy} onClick={() => void share()}>
        Выбрать экран
      </Button>
    </Dialog>
  );
}
