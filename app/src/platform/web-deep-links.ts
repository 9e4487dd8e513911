import type { DeepLinks } from "./types";

function isChannelOrInvitation(path: string): boolean {
  const segments = path.split("/");
  const kind = segments.at(-2);
  const name = segments.at(-1);
  return (kind === "c" || kind === "join") && name !== undefined && name !== "";
}

/**
 * In the browser the only deep link is the address the page was opened at. Channel and invitation
 * links are consumed once: the address bar goes back to the base path, so a reload shows the app.
 * The sign-in callback stays in place; the entry clears it after reading its ticket.
 */
export function webDeepLinks(base: string = import.meta.env.BASE_URL): DeepLinks {
  return {
    current: async () => {
      const { pathname, href } = window.location;
      if (pathname.startsWith(`${base}auth/callback`)) return [href];
      if (isChannelOrInvitation(pathname)) {
        window.history.replaceState(window.history.state, "", base);
        return [href];
      }
      return [];
    },
    listen: async () => () => undefined,
  };
}
