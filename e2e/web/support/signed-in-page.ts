import type { AuthTokens, Me } from "../../../packages/shared/src";

/** What a test page needs to be one signed-in user of a development server. */
export interface SignedInPageConfig {
  apiUrl: string;
  wsUrl: string;
  tokens: AuthTokens;
  me: Me;
  /** A database and device per page: one browser profile serves a whole suite. */
  dbName: string;
  deviceId: string;
}
