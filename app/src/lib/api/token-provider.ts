/** What the REST client asks for tokens; the session is the one implementation. */
export interface TokenProvider {
  /** A current access token, or null when there is none. */
  getAccessToken(): Promise<string | null>;
  /** The current access token when it is at hand without waiting; null while it must be renewed. */
  heldAccessToken?(): string | null;
  /** Called after the server refused the token: a fresh access token, or null. */
  onUnauthorized(): Promise<string | null>;
}
