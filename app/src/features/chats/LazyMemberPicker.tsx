import { lazyScreen, OnceAsked } from "@/ui/lazy-screen";
import type { MemberPickerProps } from "./MemberPicker";

const MemberPickerScreen = lazyScreen(() => import("./MemberPicker").then((module) => module.MemberPicker));

/**
 * The member picker for a screen that opens it on demand (the information panel's members):
 * its chunk loads the first time it is opened, and it stays mounted afterwards so that it closes
 * with its own animation.
 */
export function LazyMemberPicker(props: MemberPickerProps) {
  return (
    <OnceAsked asked={props.open}>
      <MemberPickerScreen {...props} />
    </OnceAsked>
  );
}
