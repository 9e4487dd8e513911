import { afterEach, describe, expect, it, vi } from "vitest";
import { mediaSupported, screenShareSupported } from "./support";

afterEach(() => vi.unstubAllGlobals());

describe("what the web view offers for calls", () => {
  const capture = { getUserMedia: () => {}, getDisplayMedia: () => {} };
  it.each([
    ["Chromium: capture, screen capture and a peer connection", capture, class {}, true, true],
    ["a web engine built without WebRTC", capture, undefined, false, false],
    ["no screen capture", { getUserMedia: () => {} }, class {}, true, false],
    ["no capture at all", undefined, class {}, false, false],
  ])("%s", (_, mediaDevices, peerConnection, calls, screens) => {
    vi.stubGlobal("navigator", { mediaDevices });
    vi.stubGlobal("RTCPeerConnection", peerConnection);
    expect([mediaSupported(), screenShareSupported()]).toEqual([calls, screens]);
  });
});
