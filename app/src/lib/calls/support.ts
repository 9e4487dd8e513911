// What the web view offers for calls. A web engine built without WebRTC (Debian's WebKitGTK is
// one) still has camera and microphone capture, but no peer connection to send them over, so
// it counts as unable to call rather than failing every call after it started.

interface MediaScope {
  navigator?: { mediaDevices?: { getUserMedia?: unknown; getDisplayMedia?: unknown } };
  RTCPeerConnection?: unknown;
}

const scope = () => globalThis as MediaScope;

/** Camera and microphone capture, and a peer connection to send them. */
export function mediaSupported(): boolean {
  const { navigator, RTCPeerConnection } = scope();
  return typeof navigator?.mediaDevices?.getUserMedia === "function" && typeof RTCPeerConnection === "function";
}

/** Screen capture, on a device that can call at all. */
export function screenShareSupported(): boolean {
  return mediaSupported() && typeof scope().navigator?.mediaDevices?.getDisplayMedia === "function";
}
