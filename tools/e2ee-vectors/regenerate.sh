#!/usr/bin/env bash
# Rebuilds the end-to-end encryption vectors from libsodium (libsodium-dev) and rewrites the
# page's fixture. Run from anywhere: tools/e2ee-vectors/regenerate.sh
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/build/e2ee-vectors"
mkdir -p "$out"
cc -std=c11 -O2 -Wall -Wextra -Werror -o "$out/e2ee_vectors" "$here/e2ee_vectors.c" $(pkg-config --cflags --libs libsodium)
"$out/e2ee_vectors" >"$out/vectors.json.tmp"
node -e 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"))' "$out/vectors.json.tmp"
mv "$out/vectors.json.tmp" "$root/app/src/e2ee/fixtures/vectors.json"
echo "wrote app/src/e2ee/fixtures/vectors.json"
