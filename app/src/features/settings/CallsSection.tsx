import { Mic, Music } from "lucide-react";
import { useSettings, type AudioProcessing, type CameraFps, type CameraResolution, type MediaDevicesChoice } from "@/stores/settings";
import { Segmented, type SegmentedOption } from "@/ui";
import { CameraCheck } from "./CameraCheck";
import { canChooseSpeaker, deviceOptions, useMediaDevices, type DeviceKind } from "./media-devices";
import { Card, IconTile, Section, ToggleCard } from "./parts";

const RESOLUTIONS: readonly SegmentedOption<CameraResolution>[] = [
  { value: "720p", label: "720p" },
  { value: "1080p", label: "1080p" },
  { value: "1440p", label: "2K" },
];

const FRAME_RATES: readonly SegmentedOption<`${CameraFps}`>[] = [
  { value: "30", label: "30 к/с" },
  { value: "60", label: "60 к/с" },
  { value: "120", label: "120 к/с" },
];

const PROCESSING: { key: Exclude<keyof AudioProcessing, "hifi">; title: string; text: string }[] = [
  { key: "noiseSuppression", title: "Шумоподавление", text: "Убирает фон: клавиатуру, вентилятор, улицу" },
  { key: "echoCancellation", title: "Эхоподавление", text: "Нужно, если вы говорите без наушников" },
  { key: "autoGainControl", title: "Автоусиление", text: "Выравнивает громкость голоса" },
];

const CHOOSERS: { key: keyof MediaDevicesChoice; kind: DeviceKind; title: string }[] = [
  { key: "microphone", kind: "audioinput", title: "Микрофон" },
  { key: "camera", kind: "videoinput", title: "Камера" },
  { key: "speaker", kind: "audiooutput", title: "Динамики" },
];

function DeviceChoosers() {
  const devices = useMediaDevices();
  const chosen = useSettings((state) => state.devices);
  const speakers = canChooseSpeaker();
  return (
    <Card className="flex flex-col gap-3">
      <div className="flex items-center gap-3">
        <IconTile>
          <Mic size={18} />
        </IconTile>
        <span className="text-[15px] font-medium text-fg">Устройства</span>
      </div>
      {CHOOSERS.filter(({ kind }) => kind !== "audiooutput" || speakers).map(({ key, kind, title }) => (
        <label key={key} className="flex flex-col gap-1.5">
          <span className="text-[13px] font-medium text-muted">{title}</span>
          <select
            value={chosen[key] ?? ""}
            onChange={(event) => {
              const value = event.target.value;
              useSettings.getState().set("devices", { ...useSettings.getState().devices, [key]: value === "" ? null : value });
            }}
            className="h-11 rounded-control border border-line-strong bg-surface px-3 text-[15px] text-fg outline-none focus:ring-2 focus:ring-[var(--ring)]"
          >
            {deviceOptions(devices, kind, title).map((option) => (
              <option key={option.id ?? ""} value={option.id ?? ""}>
                {option.label}
              </option>
            ))}
          </select>
        </label>
      ))}
    </Card>
  );
}

export function CallsSection() {
  const camera = useSettings((state) => state.camera);
  const audio = useSettings((state) => state.audio);
  const set = useSettings((state) => state.set);
  const setAudio = (change: Partial<AudioProcessing>) => set("audio", { ...useSettings.getState().audio, ...change });

  return (
    <Section title="Звонки и камера" description="Качество видео, обработка звука и устройства">
      <Card className="flex flex-col gap-3">
        <span className="text-[15px] font-medium text-fg">Качество камеры</span>
        <Segmented
          label="Разрешение камеры"
          value={camera.resolution}
          options={RESOLUTIONS}
          onChange={(resolution) => set("camera", { ...useSettings.getState().camera, resolution })}
        />
        <Segmented
          label="Частота кадров камеры"
          value={`${camera.fps}`}
          options={FRAME_RATES}
          onChange={(fps) => set("camera", { ...useSettings.getState().camera, fps: Number(fps) as CameraFps })}
        />
        <p className="text-[13px] text-muted">
          120 к/с и 2K работают, если камера их поддерживает и хватает скорости интернета. Иначе браузер выберет ближайший доступный режим.
        </p>
        <CameraCheck />
      </Card>
      <DeviceChoosers />
      {/* Music mode captures without voice processing, so the three show off meanwhile; a switch
          still stores its own value, which holds again once the mode is off. */}
      {PROCESSING.map(({ key, title, text }) => (
        <ToggleCard key={key} title={title} text={text} checked={!audio.hifi && audio[key]} onChange={(on) => setAudio({ [key]: on })} />
      ))}
      <ToggleCard
        icon={<Music size={18} />}
        title="Музыкальный режим"
        text="Стерео и высокий битрейт без обработки голоса — для музыки и инструментов"
        checked={audio.hifi}
        onChange={(hifi) => setAudio({ hifi })}
      />
    </Section>
  );
}
