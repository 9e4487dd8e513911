export { createTonePlayer, playTone, type StopTone, type ToneContext, type ToneEnvironment } from "./play-tone";
export { TONES, type Beep, type ToneKind, type ToneShape } from "./tone-table";
