// Stand-ins for the incoming-call card and the call screen until the call screens land; each
// shows itself from the call store, and there is none yet.

export function IncomingCall() {
  return null;
}

export function CallScreen() {
  return null;
}
