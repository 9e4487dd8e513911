import type { DoriDetails, UpdateDoriBody } from "@vexo/shared";
import { isLinkName } from "@/lib/links";

export interface SettingsForm {
  title: string;
  description: string;
  isPublic: boolean;
  link: string;
  signMessages: boolean;
  reactionsEnabled: boolean;
}

export function formOf(details: DoriDetails): SettingsForm {
  return {
    title: details.title,
    description: details.description ?? "",
    isPublic: details.isPublic,
    link: details.username ?? "",
    signMessages: details.signMessages,
    reactionsEnabled: details.reactionsEnabled,
  };
}

/** The link name counts only for a channel that is to be public. */
export function linkInvalid(type: DoriDetails["type"], form: SettingsForm): boolean {
  return type === "channel" && form.isPublic && !isLinkName(form.link);
}

/** Only what the form changed, so that nothing else is touched on the server. */
export function settingsDiff(details: DoriDetails, form: SettingsForm): UpdateDoriBody {
  const body: UpdateDoriBody = {};
  const title = form.title.trim();
  if (title !== details.title) body.title = title;
  const description = form.description.trim();
  if (description !== (details.description ?? "")) body.description = description === "" ? null : description;
  if (form.reactionsEnabled !== details.reactionsEnabled) body.reactionsEnabled = form.reactionsEnabled;
  if (details.type === "channel") {
    if (form.isPublic !== details.isPublic) body.isPublic = form.isPublic;
    if (form.isPublic && form.link !== (details.username ?? "")) body.username = form.link;
    if (form.signMessages !== details.signMessages) body.signMessages = form.signMessages;
  }
  return body;
}
