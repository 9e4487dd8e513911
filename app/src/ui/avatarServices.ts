/**
 * What avatars need from the rest of the page: turning an image URL into something the view can
 * show, and the signed-in account with its avatar operations. The composition root provides the
 * real ones; until then images show as given and the avatar picker has no account to show.
 */
export interface AvatarAccount {
  id: string;
  avatarUrl: string | null;
}

export interface AvatarServices {
  /** Resolves a remote image URL to a displayable address; cached per URL by the provider. */
  mediaSrc: (url: string) => Promise<string>;
  /** A hook: the signed-in account, or null when nobody is signed in. */
  useAccount: () => AvatarAccount | null;
  uploadAvatar: (file: File) => Promise<AvatarAccount>;
  removeAvatar: () => Promise<AvatarAccount>;
  /** Makes an updated account the page's account (query cache and session store). */
  applyAccount: (account: AvatarAccount) => void;
  /** The user-facing text for a failed operation. */
  errorText: (error: unknown) => string;
}

const notProvided = (): Promise<never> => Promise.reject(new Error("avatar services are not provided"));

const defaults: AvatarServices = {
  mediaSrc: (url) => Promise.resolve(url),
  useAccount: () => null,
  uploadAvatar: notProvided,
  removeAvatar: notProvided,
  applyAccount: () => {},
  errorText: (error) => (error instanceof Error ? error.message : String(error)),
};

let current: AvatarServices = defaults;

/** Installs the page's implementations; call before the first render. */
export function provideAvatarServices(services: Partial<AvatarServices>): void {
  current = { ...defaults, ...services };
}

export function avatarServices(): AvatarServices {
  return current;
}
