import { QueryClient } from "@tanstack/react-query";
import { LocalDb } from "@/db";
import { mediaSrc, pageAvatarServices, uploadAvatar } from "@/lib/media";
import { createServices } from "@/lib/services";
import { createWebPlatform } from "@/platform/web";
import { provideAvatarServices } from "@/ui";
import type { SignedInPageConfig } from "../support/signed-in-page";

/** The composition root over the browser platform, signed in as the configured user. */
export async function signInPage(config: SignedInPageConfig): Promise<QueryClient> {
  const queryClient = new QueryClient();
  const built = createServices(createWebPlatform(), queryClient, {
    apiUrl: config.apiUrl,
    wsUrl: config.wsUrl,
    db: new LocalDb(config.dbName),
    deviceId: () => config.deviceId,
  });
  provideAvatarServices(pageAvatarServices({ mediaSrc, uploadAvatar }));
  await built.completeSignIn({ tokens: config.tokens, user: config.me, isNewUser: false, needsOnboarding: false });
  return queryClient;
}
