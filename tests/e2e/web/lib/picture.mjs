// Screenshots read back into pixels and judged for what a player sees: a PNG decoder for
// the 8-bit, non-interlaced pictures that the browser's screenshots are, and the figures
// over a downscaled grid of the picture (distinct colours, spread of brightness, the share
// of the most common colour) that tell a drawn screen from a blank or single-colour one.
import { inflateSync } from "node:zlib";

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// { width, height, rgba } of a PNG of 8-bit channels (grey, grey+alpha, RGB, RGBA).
export function decodePng(data) {
    if (data.length < 8 || !data.subarray(0, 8).equals(SIGNATURE)) {
        throw new Error("not a PNG");
    }
    let width = 0;
    let height = 0;
    let depth = 0;
    let type = 0;
    let interlace = 0;
    const idat = [];
    for (let at = 8; at + 8 <= data.length;) {
        const length = data.readUInt32BE(at);
        const kind = data.toString("latin1", at + 4, at + 8);
        const body = data.subarray(at + 8, at + 8 + length);
        if (kind === "IHDR") {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            depth = body[8];
            type = body[9];
            interlace = body[12];
        } else if (kind === "IDAT") {
            idat.push(body);
        } else if (kind === "IEND") {
            break;
        }
        at += 12 + length;
    }
    const channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[type];
    if (depth !== 8 || channels === undefined || interlace !== 0 || width === 0) {
        throw new Error(`PNG of depth ${depth}, type ${type}, interlace ${interlace} not read`);
    }
    const raw = inflateSync(Buffer.concat(idat));
    const stride = width * channels;
    if (raw.length < height * (stride + 1)) {
        throw new Error("PNG data too short");
    }
    const rows = Buffer.alloc(height * stride);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const out = rows.subarray(y * stride, (y + 1) * stride);
        const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : null;
        for (let i = 0; i < stride; ++i) {
            const a = i >= channels ? out[i - channels] : 0;
            const b = up ? up[i] : 0;
            const c = up && i >= channels ? up[i - channels] : 0;
            let value = line[i];
            if (filter === 1) {
                value += a;
            } else if (filter === 2) {
                value += b;
            } else if (filter === 3) {
                value += (a + b) >> 1;
            } else if (filter === 4) {
                const p = a + b - c;
                const pa = Math.abs(p - a);
                const pb = Math.abs(p - b);
                const pc = Math.abs(p - c);
                value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            } else if (filter !== 0) {
                throw new Error(`PNG filter ${filter}`);
            }
            out[i] = value & 0xff;
        }
    }
    const rgba = Buffer.alloc(width * height * 4);
    for (let p = 0; p < width * height; ++p) {
        const s = p * channels;
        const grey = channels <= 2;
        rgba[p * 4] = rows[s];
        rgba[p * 4 + 1] = grey ? rows[s] : rows[s + 1];
        rgba[p * 4 + 2] = grey ? rows[s] : rows[s + 2];
        rgba[p * 4 + 3] = channels === 4 ? rows[s + 3] : channels === 2 ? rows[s + 1] : 255;
    }
    return { width, height, rgba };
}

// The mean colour [r, g, b] of the pixels of a rectangle.
export function meanColour(picture, x0, y0, x1, y1) {
    const sum = [0, 0, 0];
    let n = 0;
    for (let y = Math.max(0, y0); y < Math.min(picture.height, y1); ++y) {
        for (let x = Math.max(0, x0); x < Math.min(picture.width, x1); ++x) {
            const at = (y * picture.width + x) * 4;
            sum[0] += picture.rgba[at];
            sum[1] += picture.rgba[at + 1];
            sum[2] += picture.rgba[at + 2];
            ++n;
        }
    }
    return n === 0 ? [0, 0, 0] : sum.map((s) => s / n);
}

// Figures of a rectangle seen through a grid of cells (each cell's mean colour, as a
// downscaled picture): `colours` distinct cell colours at 5 bits a channel, `spread` the
// standard deviation of the cells' brightness, `commonShare` the share of the most common
// cell colour, `mean` the mean colour.
export function figures(picture, rect = null, cells = 48) {
    const { x0, y0, x1, y1 } = rect ?? { x0: 0, y0: 0, x1: picture.width, y1: picture.height };
    const across = Math.max(1, Math.min(cells, x1 - x0));
    const down = Math.max(1, Math.min(cells, y1 - y0));
    const counts = new Map();
    const lights = [];
    const total = [0, 0, 0];
    for (let j = 0; j < down; ++j) {
        for (let i = 0; i < across; ++i) {
            const cx0 = x0 + Math.floor(((x1 - x0) * i) / across);
            const cx1 = x0 + Math.floor(((x1 - x0) * (i + 1)) / across);
            const cy0 = y0 + Math.floor(((y1 - y0) * j) / down);
            const cy1 = y0 + Math.floor(((y1 - y0) * (j + 1)) / down);
            const c = meanColour(picture, cx0, cy0, Math.max(cx1, cx0 + 1), Math.max(cy1, cy0 + 1));
            const key = c.map((v) => Math.round(v) >> 3).join(",");
            counts.set(key, (counts.get(key) ?? 0) + 1);
            lights.push(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]);
            c.forEach((v, k) => (total[k] += v));
        }
    }
    const n = lights.length;
    const average = lights.reduce((a, b) => a + b, 0) / n;
    const spread = Math.sqrt(lights.reduce((a, b) => a + (b - average) ** 2, 0) / n);
    const common = Math.max(...counts.values());
    return {
        colours: counts.size,
        spread,
        commonShare: common / n,
        mean: total.map((v) => v / n),
    };
}

// Why a picture does not look like a drawn screen of the game (null when it does): too few
// colours, too little contrast, or one colour over most of it.
export function blankness(picture, rect = null) {
    const f = figures(picture, rect);
    const text = `colours=${f.colours} spread=${f.spread.toFixed(1)} common=${f.commonShare.toFixed(2)}`;
    if (f.colours < 40 || f.spread < 12 || f.commonShare > 0.6) {
        return `looks blank or single-coloured (${text})`;
    }
    return null;
}

// The largest difference of one channel between two colours.
export function colourDistance(a, b) {
    return Math.max(...a.map((v, k) => Math.abs(v - b[k])));
}
