// Draws the application icon (a rounded square in the violet-to-blue accent gradient holding
// a white speech bubble with the "v" monogram) and writes the bundle PNGs plus the raw 32 × 32
// RGBA bytes compiled into the host as the default window icon.
//
//   node host/tools/make-icons.mjs host/config/icons
//
// The outputs are committed; run this again only when the drawing changes.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";

const FROM = [0x8b, 0x6c, 0xff];
const TO = [0x3e, 0x6b, 0xf2];

// Signed distances in a 64-unit design space; negative means inside.
function roundedBox(x, y, cx, cy, hw, hh, r) {
  const qx = Math.abs(x - cx) - hw + r;
  const qy = Math.abs(y - cy) - hh + r;
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - r;
}

function segment(x, y, ax, ay, bx, by) {
  const px = x - ax;
  const py = y - ay;
  const dx = bx - ax;
  const dy = by - ay;
  const t = Math.max(0, Math.min(1, (px * dx + py * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - dx * t, py - dy * t);
}

function triangle(x, y, [ax, ay], [bx, by], [cx, cy]) {
  const side = (x1, y1, x2, y2) => (x - x2) * (y1 - y2) - (x1 - x2) * (y - y2);
  const d1 = side(ax, ay, bx, by);
  const d2 = side(bx, by, cx, cy);
  const d3 = side(cx, cy, ax, ay);
  const neg = d1 < 0 || d2 < 0 || d3 < 0;
  const pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

function gradient(x, y) {
  const t = Math.max(0, Math.min(1, (x + y) / 128));
  return FROM.map((from, i) => from + (TO[i] - from) * t);
}

// One design-space point: [r, g, b, a] with straight alpha.
function shade(x, y) {
  if (roundedBox(x, y, 32, 32, 32, 32, 14) > 0) return [0, 0, 0, 0];
  const inBubble =
    roundedBox(x, y, 32, 29, 19, 15, 9) <= 0 || triangle(x, y, [17, 38], [27, 42], [14, 52]);
  if (!inBubble) return [...gradient(x, y), 255];
  const monogram = Math.min(segment(x, y, 24, 22, 32, 36), segment(x, y, 32, 36, 40, 22));
  if (monogram <= 2.6) return [...gradient(x, y), 255];
  return [255, 255, 255, 255];
}

function render(size) {
  const samples = 4;
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0;
      let g = 0;
      let b = 0;
      let a = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const x = ((px + (sx + 0.5) / samples) / size) * 64;
          const y = ((py + (sy + 0.5) / samples) / size) * 64;
          const [cr, cg, cb, ca] = shade(x, y);
          r += cr * ca;
          g += cg * ca;
          b += cb * ca;
          a += ca;
        }
      }
      const o = (py * size + px) * 4;
      if (a > 0) {
        rgba[o] = Math.round(r / a);
        rgba[o + 1] = Math.round(g / a);
        rgba[o + 2] = Math.round(b / a);
      }
      rgba[o + 3] = Math.round(a / (samples * samples));
    }
  }
  return rgba;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function png(size, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const out = process.argv[2] ?? "host/config/icons";
mkdirSync(out, { recursive: true });
const small = render(32);
writeFileSync(join(out, "32x32.rgba"), small);
writeFileSync(join(out, "32x32.png"), png(32, small));
writeFileSync(join(out, "128x128.png"), png(128, render(128)));
writeFileSync(join(out, "128x128@2x.png"), png(256, render(256)));
