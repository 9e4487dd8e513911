// Linking the signed-in account to a Google account starts Google sign-in in its linking mode;
// the callback comes back through the deep-link routing. Until Google sign-in is part of the
// page, starting it fails and the account section shows that as an error.

export async function startGoogleLink(): Promise<void> {
  throw new Error("Google sign-in is not available in this build");
}
