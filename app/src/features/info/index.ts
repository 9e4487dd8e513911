export { InfoPanel, type InfoPanelProps } from "./InfoPanel";
export { DoriSettingsDialog, type DoriSettingsDialogProps } from "./DoriSettingsDialog";
export { MediaHistory } from "./MediaHistory";
