import { parseArgs } from "node:util";
import { DEFAULT_HOST, DEFAULT_PORT, TEST_OTP_CODE } from "./options";
import { startDevServer } from "./server";
import { DEFAULT_UPDATE_PORT, startUpdateServer, type UpdateServer } from "./updates/update-server";

// `npm run start -w @vexo/devserver [-- --port N --host H --test-mode --update-keys DIR]`; the
// port may also come from VEXO_DEVSERVER_PORT. With --update-keys (a build's dev-update folder)
// the download server a development build checks for updates runs too, on --update-port.

const { values } = parseArgs({
  options: {
    port: { type: "string" },
    host: { type: "string" },
    "test-mode": { type: "boolean", default: false },
    "update-keys": { type: "string" },
    "update-port": { type: "string" },
  },
});

const portText = values.port ?? process.env.VEXO_DEVSERVER_PORT ?? String(DEFAULT_PORT);
const port = Number(portText);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`vexo devserver: not a port: ${portText}`);
  process.exit(2);
}
const testMode = values["test-mode"] ?? false;

const server = await startDevServer({
  port,
  host: values.host ?? DEFAULT_HOST,
  testMode,
  log: (line) => console.log(line),
});

let updates: UpdateServer | undefined;
if (values["update-keys"]) {
  const updatePort = Number(values["update-port"] ?? DEFAULT_UPDATE_PORT);
  updates = await startUpdateServer({ keysDir: values["update-keys"], port: updatePort });
}

console.log(`vexo devserver: REST ${server.url}/v1/, socket ${server.wsUrl}`);
if (updates) console.log(`vexo devserver: update manifest ${updates.manifestUrl} (no release on offer)`);
console.log("How to sign in: enter any valid mobile number in international form (for example +7 912 345-67-89).");
console.log(
  testMode
    ? `  Test mode: every code is ${TEST_OTP_CODE}.`
    : "  No SMS is sent: the one-time code is printed in this log, on a line beginning [sign-in].",
);
console.log(`  Test switches: POST ${server.url}/__dev/<command> from this machine.`);

const stop = () => {
  void Promise.all([server.close(), updates?.close()]).finally(() => process.exit(0));
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
