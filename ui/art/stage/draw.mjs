#!/usr/bin/env node
// Draws the Play stage's six backdrops as SVG (blocky landscapes of this project's own making) into this
// folder: node art/stage/draw.mjs. The drawings are fixed by their seeds, so running it again writes the
// same files; the build encodes them to WebP.
import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const W = 1600;
const H = 800;
const here = dirname(fileURLToPath(import.meta.url));

// A small seeded generator (mulberry32), so that every drawing is the same on every run.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const svg = (defs, body) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}" shape-rendering="crispEdges">\n` +
  `<defs>${defs}</defs>\n${body}\n</svg>\n`;

const gradient = (id, stops, vertical = true) =>
  `<linearGradient id="${id}" x1="0" y1="0" x2="${vertical ? 0 : 1}" y2="${vertical ? 1 : 0}">` +
  stops.map(([o, c]) => `<stop offset="${o}" stop-color="${c}"/>`).join("") +
  `</linearGradient>`;

// Heights of a blocky ridge: a walk in whole blocks, smoothed so that it climbs and falls in steps.
function ridge(rnd, { base, amp, block, wave = 0.004, phase = 0 }) {
  const out = [];
  let drift = 0;
  for (let x = 0; x <= W + block; x += block) {
    drift += (rnd() - 0.5) * 0.9;
    drift *= 0.82;
    const h = base - amp * Math.sin(x * wave + phase) - amp * 0.45 * Math.sin(x * wave * 2.7 + phase * 1.7) + drift * block;
    out.push(Math.round(h / block) * block);
  }
  return out;
}

// A filled ridge with a top band (grass, sand or snow) as two paths.
function layer(heights, block, body, top, topDepth = block / 2) {
  let fill = `M0 ${H}`;
  let band = "";
  heights.forEach((y, i) => {
    const x = i * block;
    fill += ` L${x} ${y} L${x + block} ${y}`;
    band += `M${x} ${y}h${block}v${topDepth}h-${block}z`;
  });
  fill += ` L${W} ${H} Z`;
  return `<path d="${fill}" fill="${body}"/><path d="${band}" fill="${top}"/>`;
}

function cloud(rnd, x, y, size, colour, opacity) {
  const parts = [];
  const n = 3 + Math.floor(rnd() * 3);
  for (let i = 0; i < n; i++) {
    const w = size * (2 + Math.floor(rnd() * 4));
    parts.push(`<rect x="${x + i * size * 1.5}" y="${y - (i % 2) * size}" width="${w}" height="${size * (1 + (i % 2))}"/>`);
  }
  return `<g fill="${colour}" opacity="${opacity}">${parts.join("")}</g>`;
}

function tree(x, ground, block, leaves, trunk) {
  const b = block;
  return (
    `<rect x="${x + b}" y="${ground - 3 * b}" width="${b}" height="${3 * b}" fill="${trunk}"/>` +
    `<rect x="${x}" y="${ground - 5 * b}" width="${3 * b}" height="${2 * b}" fill="${leaves}"/>` +
    `<rect x="${x + b / 2}" y="${ground - 6 * b}" width="${2 * b}" height="${b}" fill="${leaves}"/>`
  );
}

function sun(x, y, r, colour, glow) {
  return (
    `<rect x="${x - r * 2}" y="${y - r * 2}" width="${r * 4}" height="${r * 4}" fill="${glow}" opacity=".18"/>` +
    `<rect x="${x - r * 1.4}" y="${y - r * 1.4}" width="${r * 2.8}" height="${r * 2.8}" fill="${glow}" opacity=".28"/>` +
    `<rect x="${x - r}" y="${y - r}" width="${r * 2}" height="${r * 2}" fill="${colour}"/>`
  );
}

function trees(rnd, heights, block, every, leaves, trunk, from = 0, to = W) {
  let out = "";
  for (let i = 2; i < heights.length - 3; i++) {
    const x = i * block;
    if (x < from || x > to || rnd() > every) continue;
    if (heights[i] !== heights[i + 1] || heights[i] !== heights[i + 2]) continue;
    out += tree(x, heights[i], block / 2, leaves, trunk);
    i += 3;
  }
  return out;
}

function water(y, rnd, sparkle) {
  let lines = "";
  for (let i = 0; i < 60; i++) {
    const wx = Math.floor(rnd() * W / 16) * 16;
    const wy = y + 8 + Math.floor(rnd() * (H - y) / 8) * 8;
    lines += `<rect x="${wx}" y="${wy}" width="${32 + Math.floor(rnd() * 6) * 16}" height="4"/>`;
  }
  return (
    `<rect x="0" y="${y}" width="${W}" height="${H - y}" fill="url(#sea)"/>` +
    `<g fill="${sparkle}" opacity=".35">${lines}</g>`
  );
}

function cottage(x, ground, b, wall, roof, window) {
  return (
    `<rect x="${x}" y="${ground - 4 * b}" width="${6 * b}" height="${4 * b}" fill="${wall}"/>` +
    `<path d="M${x - b} ${ground - 4 * b} h${8 * b} v-${b} h-${b} v-${b} h-${b} v-${b} h-${4 * b} v${b} h-${b} v${b} h-${b} z" fill="${roof}"/>` +
    `<rect x="${x + b}" y="${ground - 3 * b}" width="${b}" height="${b}" fill="${window}"/>` +
    `<rect x="${x + 4 * b}" y="${ground - 3 * b}" width="${b}" height="${b}" fill="${window}"/>` +
    `<rect x="${x + 2.5 * b}" y="${ground - 2 * b}" width="${b}" height="${2 * b}" fill="#5a3a22"/>`
  );
}

// The three ridges of the first hills (far, middle, near), `drop` pixels lower for a later hour.
function firstHills(rnd, drop, nearAmp) {
  return {
    far: ridge(rnd, { base: 470 + drop, amp: 40, block: 32, phase: 1 }),
    mid: ridge(rnd, { base: 560 + drop, amp: 50, block: 32, phase: 2.4 }),
    near: ridge(rnd, { base: 660 + drop, amp: nearAmp, block: 32, wave: 0.003, phase: 0.3 }),
  };
}

const scenes = {
  // A warm late afternoon over the first hills of the world.
  "spawn-golden"() {
    const rnd = random(11);
    const defs = gradient("sky", [[0, "#f6b66b"], [0.55, "#fbe3a6"], [1, "#fff3d2"]]);
    const { far, mid, near } = firstHills(rnd, 0, 36);
    return svg(
      defs,
      `<rect width="${W}" height="${H}" fill="url(#sky)"/>` +
        sun(1180, 300, 44, "#fff1b8", "#ffd27a") +
        cloud(rnd, 180, 150, 16, "#fff7e2", 0.8) +
        cloud(rnd, 760, 110, 14, "#fff7e2", 0.7) +
        cloud(rnd, 1320, 180, 12, "#fff7e2", 0.6) +
        layer(far, 32, "#b7b96b", "#cbd07a") +
        layer(mid, 32, "#7f9a48", "#98b957") +
        trees(rnd, mid, 32, 0.35, "#4f7a35", "#6b4a2b") +
        layer(near, 32, "#7a5a36", "#6aa043", 16) +
        cottage(416, near[13], 16, "#d9b27c", "#8e3b2e", "#ffe39a") +
        trees(rnd, near, 32, 0.3, "#3f6b2c", "#5d3f24", 700, 1500),
    );
  },
  // Small islands in a clear sea under a high sky.
  archipelago() {
    const rnd = random(23);
    const defs =
      gradient("sky", [[0, "#6fb6ee"], [0.7, "#bfe3fb"], [1, "#e3f4ff"]]) +
      gradient("sea", [[0, "#3f9fd0"], [1, "#1f5f96"]]);
    const horizon = 470;
    let islands = "";
    const spots = [[140, 320, 4], [620, 260, 3], [980, 420, 5], [1400, 200, 3]];
    for (const [x, w, hgt] of spots) {
      const b = 20;
      islands += `<rect x="${x - 20}" y="${horizon - b}" width="${w + 40}" height="${b * 2}" fill="#e8d9a4"/>`;
      for (let s = 0; s < hgt; s++) {
        const inset = s * b * (0.8 + rnd() * 0.8);
        islands += `<rect x="${Math.round((x + inset) / b) * b}" y="${horizon - (s + 1) * b}" width="${Math.max(b * 2, Math.round((w - 2 * inset) / b) * b)}" height="${b}" fill="${s === hgt - 1 ? "#6fbf4f" : "#8a6a44"}"/>`;
      }
      islands += tree(x + w / 2 - 30, horizon - hgt * b, 12, "#3f8f3a", "#6b4a2b");
    }
    return svg(
      defs,
      `<rect width="${W}" height="${H}" fill="url(#sky)"/>` +
        cloud(rnd, 120, 120, 18, "#ffffff", 0.85) +
        cloud(rnd, 700, 80, 14, "#ffffff", 0.8) +
        cloud(rnd, 1180, 150, 16, "#ffffff", 0.75) +
        water(horizon, rnd, "#e6f6ff") +
        islands,
    );
  },
  // A river that winds out of a green valley towards the viewer.
  river() {
    const rnd = random(37);
    const defs =
      gradient("sky", [[0, "#8cc7f0"], [1, "#e8f5fb"]]) + gradient("sea", [[0, "#4aa3d6"], [1, "#2a6fa8"]]);
    const far = ridge(rnd, { base: 420, amp: 60, block: 32, phase: 0.7 });
    const left = ridge(rnd, { base: 560, amp: 40, block: 32, phase: 2 });
    let bed = `M${W * 0.47} 440`;
    const pts = [];
    for (let y = 440; y <= H; y += 20) {
      const t = (y - 440) / (H - 440);
      const cx = W * 0.5 + Math.sin(t * 4.2) * 160 * t;
      const half = 20 + t * 230;
      pts.push([Math.round((cx - half) / 20) * 20, Math.round((cx + half) / 20) * 20, y]);
    }
    bed = "M" + pts.map(([l, , y]) => `${l} ${y} L${l} ${y + 20}`).join(" L") + " L" +
      pts.reverse().map(([, r, y]) => `${r} ${y + 20} L${r} ${y}`).join(" L") + " Z";
    return svg(
      defs,
      `<rect width="${W}" height="${H}" fill="url(#sky)"/>` +
        cloud(rnd, 300, 130, 16, "#ffffff", 0.8) +
        cloud(rnd, 1100, 90, 14, "#ffffff", 0.7) +
        layer(far, 32, "#7fa7a0", "#a4c7b6") +
        layer(left, 32, "#5b8f3e", "#79b553") +
        trees(rnd, left, 32, 0.4, "#356b2a", "#5b3c22") +
        `<rect x="0" y="600" width="${W}" height="200" fill="#5e9a3d"/>` +
        `<path d="${bed}" fill="url(#sea)"/>` +
        `<path d="${bed}" fill="none" stroke="#d9c98f" stroke-width="10"/>`,
    );
  },
  // Striped clay plateaus at sunset.
  "mesa-sunset"() {
    const rnd = random(41);
    const defs = gradient("sky", [[0, "#5b3f8f"], [0.45, "#e0775a"], [1, "#ffc27a"]]);
    const bands = ["#b65a35", "#d98a4e", "#c9703f", "#e6b07a", "#a8492e", "#d07c45"];
    let mesas = "";
    const tops = [[0, 380, 520], [560, 330, 400], [1040, 410, 560]];
    for (const [x, y, w] of tops) {
      for (let i = 0; y + i * 24 < H; i++) {
        const grow = Math.min(i, 8) * 16;
        mesas += `<rect x="${x - grow}" y="${y + i * 24}" width="${w + grow * 2}" height="24" fill="${bands[(i + x / 40) % bands.length]}"/>`;
      }
    }
    const ground = ridge(rnd, { base: 700, amp: 20, block: 32, phase: 1.1 });
    return svg(
      defs,
      `<rect width="${W}" height="${H}" fill="url(#sky)"/>` +
        sun(980, 360, 56, "#ffe08a", "#ffb35c") +
        cloud(rnd, 200, 160, 14, "#f7b0a0", 0.55) +
        cloud(rnd, 1250, 120, 12, "#f7b0a0", 0.5) +
        mesas +
        layer(ground, 32, "#8f4a2c", "#c98a52", 16),
    );
  },
  // The same first hills at dusk, with the first stars and lit windows.
  "spawn-dusk"() {
    const rnd = random(53);
    const defs = gradient("sky", [[0, "#141b3d"], [0.55, "#3d3570"], [1, "#a0607a"]]);
    let stars = "";
    for (let i = 0; i < 90; i++) {
      const s = rnd() < 0.2 ? 4 : 2;
      stars += `<rect x="${Math.floor(rnd() * W)}" y="${Math.floor(rnd() * 380)}" width="${s}" height="${s}"/>`;
    }
    const { far, mid, near } = firstHills(rnd, 10, 30);
    return svg(
      defs,
      `<rect width="${W}" height="${H}" fill="url(#sky)"/>` +
        `<g fill="#f4f1ff" opacity=".8">${stars}</g>` +
        `<rect x="1220" y="140" width="56" height="56" fill="#e9ecf7"/><rect x="1236" y="152" width="12" height="12" fill="#c7cce0"/>` +
        layer(far, 32, "#3a3b6a", "#46497a") +
        layer(mid, 32, "#283256", "#2f3d62") +
        trees(rnd, mid, 32, 0.35, "#1f2a48", "#1a2038") +
        layer(near, 32, "#1a2038", "#22304a", 16) +
        cottage(560, near[18], 16, "#3b3550", "#2a2236", "#ffcf6a") +
        `<rect x="${540}" y="${near[17] - 56}" width="8" height="24" fill="#6b4a2b"/><rect x="538" y="${near[17] - 64}" width="12" height="10" fill="#ffb347"/>`,
    );
  },
  // The land seen from high above: fields, woods, a river and a road of blocks.
  aerial() {
    const rnd = random(67);
    const T = 32;
    const cols = W / T;
    const rows = H / T;
    const colours = { water: "#3a86c4", sand: "#e3d39a", grass: "#6fae4b", wood: "#3f7a35", field: "#c9b457", field2: "#a9a04a" };
    let tiles = "";
    for (let r = 0; r < rows; r++) {
      for (let c = 0; c < cols; c++) {
        const river = Math.abs(c - (cols * 0.62 + Math.sin(r / 3.5) * 4)) ;
        const wood = Math.sin(c / 5.3) + Math.cos(r / 4.1) + rnd() * 0.6;
        let kind = "grass";
        if (river < 1.4) kind = "water";
        else if (river < 2.3) kind = "sand";
        else if (wood > 1.25) kind = "wood";
        else if (c < cols * 0.45 && r > rows * 0.35 && Math.floor(c / 4) % 2 === 0) kind = r % 2 ? "field" : "field2";
        else if (rnd() < 0.04) kind = "wood";
        tiles += `<rect x="${c * T}" y="${r * T}" width="${T}" height="${T}" fill="${colours[kind]}"/>`;
      }
    }
    let roofs = "";
    for (const [x, y] of [[10, 6], [13, 7], [11, 10], [30, 18], [8, 20]]) {
      roofs += `<rect x="${x * T}" y="${y * T}" width="${T * 2}" height="${T * 2}" fill="#9a4a36"/><rect x="${x * T}" y="${y * T + T}" width="${T * 2}" height="${T}" fill="#7d3a2a"/>`;
    }
    return svg(
      "",
      tiles +
        `<rect x="0" y="${Math.round(rows * 0.3) * T}" width="${W}" height="${T}" fill="#b9a27a"/>` +
        roofs +
        cloud(rnd, 200, 300, 24, "#ffffff", 0.55) +
        cloud(rnd, 1100, 560, 20, "#ffffff", 0.45),
    );
  },
};

for (const [name, draw] of Object.entries(scenes)) writeFileSync(join(here, `${name}.svg`), draw());
