import type { Me } from "../../../packages/shared/src";
import type { OutboxFile } from "../../../app/src/db";
import type { SignedInPageConfig } from "../../web/support/signed-in-page";

export type MediaPageConfig = SignedInPageConfig;

/** A file the page makes itself, since files cannot cross from the test into the page. */
export type FileSpec =
  | {
      type: "picture";
      name: string;
      width: number;
      height: number;
      /** Vertical bands of these colours, left to right, equally wide; "transparent" leaves one clear. */
      bands: string[];
      mime?: "image/png" | "image/jpeg";
    }
  | { type: "bytes"; name: string; mime: string; base64: string }
  /** A short WebM recorded from a canvas, for the video views. */
  | { type: "video"; name: string; ms: number };

export interface UploadRequest {
  file: FileSpec;
  encrypted: boolean;
  note?: { kind: "voice" | "video_note"; durationMs: number; levels?: number[] };
}

export interface MediaPage {
  start(config: MediaPageConfig): Promise<void>;
  /** Uploads through the page's own code; answers the descriptor and every progress report. */
  upload(request: UploadRequest): Promise<{ file: OutboxFile; progress: number[] }>;
  /** Sends one message through the outbox and waits until the server has it. */
  send(doriId: string, files: OutboxFile[], text?: string): Promise<void>;
  /** Draws the chat's history, oldest first, each message's attachments in its own block. */
  show(doriId: string): Promise<number>;
  setAutoDownload(on: boolean): void;
  uploadAvatar(file: FileSpec): Promise<Me>;
  /** RGBA at each point of the image behind a URL, and its size. */
  pixels(url: string, points: [number, number][]): Promise<{ width: number; height: number; rgba: number[][] }>;
  /** The page's own blob URL for an avatar URL (the browser build shows it unchanged). */
  mediaSrc(url: string): Promise<string>;
  /** Every audio and video element, in document order. */
  media(): { tag: string; paused: boolean; muted: boolean; playbackRate: number; currentTime: number }[];
}

declare global {
  interface Window {
    mediaPage: MediaPage;
    mediaReady: boolean;
  }
}

export {};
