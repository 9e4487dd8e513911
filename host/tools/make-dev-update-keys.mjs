// Makes, once per build directory, what a development build's updater talks to: a minisign
// signing key for the development server's artefacts, and a throw-away certificate authority
// with a certificate for localhost, 127.0.0.1 and ::1 that the development server presents.
// The secret halves stay in the build directory; only the public ones go into the program.
//
//   node make-dev-update-keys.mjs --out DIR
//
// Writes DIR/update-key.pub (the minisign public-key file), DIR/update-key.b64 (that file as
// one base64 text, the form the configuration holds), DIR/update-key.pem (the signing
// key, PKCS#8), DIR/update-key-id (16 hex digits), DIR/ca.pem, DIR/server.pem, DIR/server.key.
// A directory that already holds them is left as it is, so rebuilding never changes the key.
import { execFileSync } from "node:child_process";
import { generateKeyPairSync, randomBytes } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { parseArgs } from "node:util";

const { values } = parseArgs({ options: { out: { type: "string" } } });
if (!values.out) {
  console.error("usage: make-dev-update-keys.mjs --out DIR");
  process.exit(2);
}
const out = values.out;
const files = ["update-key.pub", "update-key.b64", "update-key.pem", "update-key-id", "ca.pem", "server.pem", "server.key"];
if (files.every((name) => existsSync(join(out, name)))) process.exit(0);
mkdirSync(out, { recursive: true, mode: 0o700 });

// The signing key: Ed25519, written in minisign's public-key form. The key id is shown the way
// minisign shows it, as the 8 bytes read little-endian.
const { publicKey, privateKey } = generateKeyPairSync("ed25519");
const raw = publicKey.export({ format: "der", type: "spki" }).subarray(-32);
const keyId = randomBytes(8);
const keyIdText = Buffer.from(keyId).reverse().toString("hex").toUpperCase();
const keyLine = Buffer.concat([Buffer.from("Ed"), keyId, raw]).toString("base64");
const publicFile = `untrusted comment: minisign public key ${keyIdText}\n${keyLine}\n`;
writeFileSync(join(out, "update-key.pub"), publicFile);
// The form the program's configuration holds: the public-key file as one base64 text.
writeFileSync(join(out, "update-key.b64"), `${Buffer.from(publicFile).toString("base64")}\n`);
writeFileSync(join(out, "update-key.pem"), privateKey.export({ format: "pem", type: "pkcs8" }), {
  mode: 0o600,
});
writeFileSync(join(out, "update-key-id"), `${keyIdText}\n`);

// The development server's TLS: a CA valid for ten years and a leaf it signed.
const work = mkdtempSync(join(out, "tmp-"));
// Its chatter goes nowhere; a failure still shows, in the thrown error.
const openssl = (...args) => execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });
try {
  const caKey = join(work, "ca.key");
  openssl(
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
    "-keyout", caKey, "-out", join(work, "ca.pem"), "-days", "3650",
    "-subj", "/O=vexo chat development/CN=vexo chat development CA",
    "-addext", "basicConstraints=critical,CA:TRUE",
    "-addext", "keyUsage=critical,keyCertSign,cRLSign",
  );
  const extensions = join(work, "leaf.cnf");
  writeFileSync(
    extensions,
    [
      "basicConstraints=critical,CA:FALSE",
      "keyUsage=critical,digitalSignature",
      "extendedKeyUsage=serverAuth",
      "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1",
      "",
    ].join("\n"),
  );
  openssl(
    "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
    "-keyout", join(work, "server.key"), "-out", join(work, "server.csr"),
    "-subj", "/O=vexo chat development/CN=localhost",
  );
  openssl(
    "x509", "-req", "-in", join(work, "server.csr"), "-CA", join(work, "ca.pem"), "-CAkey", caKey,
    "-set_serial", `0x${randomBytes(8).toString("hex")}`, "-days", "825", "-sha256",
    "-extfile", extensions, "-out", join(work, "server.pem"),
  );
  // The CA's key is not kept: nothing else is ever signed with it.
  for (const name of ["ca.pem", "server.pem", "server.key"]) {
    writeFileSync(join(out, name), readFileSync(join(work, name)), { mode: name.endsWith(".key") ? 0o600 : 0o644 });
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
