import { meSchema, type Me } from "@vexo/shared";
import { humanError } from "@/lib/api-error";
import { ME_KEY, services } from "@/lib/services";
import { useSession } from "@/stores/session";
import type { AvatarServices } from "@/ui";
import type { Media } from "./media";

/**
 * The avatar picker's and every avatar's services over the page's own: images through
 * `mediaSrc`, the account from the session, uploads through `uploadAvatar`, and the updated
 * account stored where the page keeps it (query cache and session store).
 */
export function pageAvatarServices(media: Pick<Media, "mediaSrc" | "uploadAvatar">): AvatarServices {
  return {
    mediaSrc: media.mediaSrc,
    useAccount: () => useSession((state) => state.me),
    uploadAvatar: media.uploadAvatar,
    removeAvatar: async () => {
      const me = await services().api.attachments.removeAvatar();
      if (!me) throw new Error("empty account answer");
      return me;
    },
    applyAccount: (account) => {
      const current = useSession.getState().me;
      // The operations answer whole accounts; anything less only moves the picture.
      const parsed = meSchema.safeParse(account);
      const next: Me | null = parsed.success ? parsed.data : current && { ...current, avatarUrl: account.avatarUrl };
      if (!next) return;
      services().queryClient.setQueryData(ME_KEY, next);
      useSession.getState().setMe(next);
    },
    errorText: humanError,
  };
}
