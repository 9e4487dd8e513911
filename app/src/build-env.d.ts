/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The server origin a build ships with; empty means the development server on this machine. */
  readonly VITE_VEXO_API_URL?: string;
}

/** The application version, from app/package.json at build time. */
declare const __VEXO_APP_VERSION__: string;
