// The soak benchmark's memory over time as an SVG line chart: one line a series, the traffic's
// span shaded, time in seconds along the bottom and MiB up the side.

export interface Series {
  name: string;
  colour: string;
  /** [seconds since the start, MiB] */
  points: [number, number][];
}

const WIDTH = 960;
const HEIGHT = 420;
const PAD = { left: 64, right: 160, top: 24, bottom: 44 };

function niceStep(span: number, ticks: number): number {
  const raw = span / ticks;
  const power = 10 ** Math.floor(Math.log10(raw));
  return [1, 2, 5, 10].map((m) => m * power).find((step) => step >= raw) ?? raw;
}

const escape = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;");

export function memoryChart(title: string, series: Series[], traffic: [number, number]): string {
  const all = series.flatMap((s) => s.points);
  const maxT = Math.max(1, ...all.map(([t]) => t));
  const maxY = Math.max(1, ...all.map(([, y]) => y)) * 1.08;
  const x = (t: number) => PAD.left + (t / maxT) * (WIDTH - PAD.left - PAD.right);
  const y = (v: number) => HEIGHT - PAD.bottom - (v / maxY) * (HEIGHT - PAD.top - PAD.bottom);
  const parts: string[] = [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${WIDTH}" height="${HEIGHT}" viewBox="0 0 ${WIDTH} ${HEIGHT}" font-family="sans-serif" font-size="12">`,
    `<rect width="${WIDTH}" height="${HEIGHT}" fill="#ffffff"/>`,
    `<rect x="${x(traffic[0]).toFixed(1)}" y="${PAD.top}" width="${(x(traffic[1]) - x(traffic[0])).toFixed(1)}" height="${HEIGHT - PAD.top - PAD.bottom}" fill="#eef2ff"/>`,
    `<text x="${x(traffic[0]) + 4}" y="${PAD.top + 14}" fill="#5b6b9a">traffic</text>`,
    `<text x="${PAD.left}" y="16" font-size="14" font-weight="bold">${escape(title)}</text>`,
  ];
  const stepY = niceStep(maxY, 6);
  for (let v = 0; v <= maxY; v += stepY) {
    parts.push(`<line x1="${PAD.left}" x2="${WIDTH - PAD.right}" y1="${y(v).toFixed(1)}" y2="${y(v).toFixed(1)}" stroke="#e5e7eb"/>`);
    parts.push(`<text x="${PAD.left - 8}" y="${(y(v) + 4).toFixed(1)}" text-anchor="end" fill="#374151">${v}</text>`);
  }
  const stepT = niceStep(maxT, 10);
  for (let t = 0; t <= maxT; t += stepT) {
    parts.push(`<text x="${x(t).toFixed(1)}" y="${HEIGHT - PAD.bottom + 18}" text-anchor="middle" fill="#374151">${t}</text>`);
  }
  parts.push(`<text x="${(PAD.left + WIDTH - PAD.right) / 2}" y="${HEIGHT - 8}" text-anchor="middle" fill="#374151">seconds</text>`);
  parts.push(`<text x="14" y="${HEIGHT / 2}" transform="rotate(-90 14 ${HEIGHT / 2})" text-anchor="middle" fill="#374151">MiB</text>`);
  series.forEach((s, i) => {
    const path = s.points.map(([t, v], j) => `${j === 0 ? "M" : "L"}${x(t).toFixed(1)},${y(v).toFixed(1)}`).join(" ");
    parts.push(`<path d="${path}" fill="none" stroke="${s.colour}" stroke-width="2"/>`);
    const ly = PAD.top + 20 + i * 20;
    parts.push(`<line x1="${WIDTH - PAD.right + 12}" x2="${WIDTH - PAD.right + 36}" y1="${ly}" y2="${ly}" stroke="${s.colour}" stroke-width="3"/>`);
    parts.push(`<text x="${WIDTH - PAD.right + 42}" y="${ly + 4}" fill="#111827">${escape(s.name)}</text>`);
  });
  parts.push("</svg>");
  return parts.join("\n");
}
