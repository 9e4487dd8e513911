import { Camera } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useSettings, type CameraSettings } from "@/stores/settings";
import { Button } from "@/ui";

const HEIGHTS: Record<CameraSettings["resolution"], number> = { "720p": 720, "1080p": 1080, "1440p": 1440 };

export function cameraConstraints(camera: CameraSettings, deviceId: string | null): MediaStreamConstraints {
  return {
    video: {
      ...(deviceId !== null ? { deviceId: { exact: deviceId } } : {}),
      height: { ideal: HEIGHTS[camera.resolution] },
      frameRate: { ideal: camera.fps },
    },
    audio: false,
  };
}

/** "Сейчас: 1280×720, 30 к/с · камера умеет до 60 к/с" from what the track reports. */
export function cameraLine(settings: MediaTrackSettings, capabilities: MediaTrackCapabilities | null): string {
  const size = `${settings.width ?? "?"}×${settings.height ?? "?"}`;
  let line = `Сейчас: ${size}, ${Math.round(settings.frameRate ?? 0)} к/с`;
  const max = capabilities?.frameRate?.max;
  if (typeof max === "number") line += ` · камера умеет до ${Math.round(max)} к/с`;
  return line;
}

export const CAMERA_UNAVAILABLE = "Камера недоступна. Разрешите доступ в настройках системы";

export function CameraCheck() {
  const video = useRef<HTMLVideoElement>(null);
  const stream = useRef<MediaStream | null>(null);
  const [running, setRunning] = useState(false);
  const [line, setLine] = useState<string | null>(null);
  // A check answered after a newer one started, or after the section was left, is stopped at once.
  const attempt = useRef(0);

  const stop = () => {
    attempt.current += 1;
    for (const track of stream.current?.getTracks() ?? []) track.stop();
    stream.current = null;
    if (video.current) video.current.srcObject = null;
    setRunning(false);
  };
  useEffect(() => stop, []);

  const check = async () => {
    stop();
    const mine = attempt.current;
    const { camera, devices } = useSettings.getState();
    try {
      const opened = await navigator.mediaDevices.getUserMedia(cameraConstraints(camera, devices.camera));
      if (mine !== attempt.current) {
        for (const track of opened.getTracks()) track.stop();
        return;
      }
      stream.current = opened;
      if (video.current) video.current.srcObject = opened;
      setRunning(true);
      const track = opened.getVideoTracks()[0];
      setLine(track ? cameraLine(track.getSettings(), track.getCapabilities?.() ?? null) : cameraLine({}, null));
    } catch {
      if (mine === attempt.current) setLine(CAMERA_UNAVAILABLE);
    }
  };

  return (
    <div className="flex flex-col gap-2">
      <video ref={video} autoPlay muted playsInline hidden={!running} className="aspect-video w-full rounded-[14px] bg-black object-cover" />
      <div className="flex flex-wrap items-center gap-2">
        <Button size="sm" variant="secondary" icon={<Camera size={16} aria-hidden="true" />} onClick={() => void check()}>
          Проверить камеру
        </Button>
        {running ? (
          <Button size="sm" variant="ghost" onClick={stop}>
            Выключить
          </Button>
        ) : null}
      </div>
      {line ? (
        <p className="text-[13px] text-muted" data-testid="camera-line">
          {line}
        </p>
      ) : null}
    </div>
  );
}
