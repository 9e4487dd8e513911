// Stands in for the system's web browser: registered as the handler of http and https in the
// host's own data folder, it only writes down each address the system hands it.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export interface FakeBrowser {
  /** The addresses opened so far, oldest first. */
  opened(): string[];
}

/** Installs the stand-in into a run's home folder (see `launchHost`'s `prepare`). */
export function installFakeBrowser(home: string): FakeBrowser {
  const applications = join(home, "data", "applications");
  mkdirSync(applications, { recursive: true });
  const log = join(home, "opened.txt");
  const script = join(home, "fake-browser.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    join(applications, "vexo-test-browser.desktop"),
    ["[Desktop Entry]", "Type=Application", "Name=Test browser", `Exec=${script} %u`, "MimeType=x-scheme-handler/http;x-scheme-handler/https;", ""].join("\n"),
  );
  writeFileSync(
    join(applications, "mimeapps.list"),
    ["[Default Applications]", "x-scheme-handler/http=vexo-test-browser.desktop", "x-scheme-handler/https=vexo-test-browser.desktop", ""].join("\n"),
  );
  return { opened: () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []) };
}
