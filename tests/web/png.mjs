// Reads a PNG's pixels: 8 bits a sample, grey, grey and alpha, RGB or RGBA,
// not interlaced (what Chromium writes). Two PNGs of the same picture may
// differ in their bytes (the compressor, the filters chosen) but not here.
import { inflateSync } from "node:zlib";

const channelsOf = { 0: 1, 2: 3, 4: 2, 6: 4 };

// { width, height, rgba }: rgba holds 4 bytes a pixel, row by row.
export function decodePng(file) {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (!signature.every((byte, i) => file[i] === byte)) throw new Error("not a PNG");
  let at = 8;
  let header = null;
  const data = [];
  while (at < file.length) {
    const length = file.readUInt32BE(at);
    const type = file.toString("latin1", at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        depth: body[8],
        colour: body[9],
        interlace: body[12],
      };
    } else if (type === "IDAT") {
      data.push(body);
    } else if (type === "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (!header) throw new Error("PNG: no header");
  const { width, height, depth, colour, interlace } = header;
  const channels = channelsOf[colour];
  if (depth !== 8 || !channels || interlace !== 0) {
    throw new Error(`PNG: depth ${depth}, colour type ${colour}, interlace ${interlace} not read here`);
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  if (raw.length !== height * (stride + 1)) throw new Error("PNG: the image data is not width x height");
  const samples = new Uint8Array(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? samples[out + i - channels] : 0;
      const up = y > 0 ? samples[out - stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? samples[out - stride + i - channels] : 0;
      let predicted;
      switch (filter) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = left;
          break;
        case 2:
          predicted = up;
          break;
        case 3:
          predicted = (left + up) >> 1;
          break;
        case 4: {
          const p = left + up - upLeft;
          const pa = Math.abs(p - left);
          const pb = Math.abs(p - up);
          const pc = Math.abs(p - upLeft);
          predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
          break;
        }
        default:
          throw new Error(`PNG: filter ${filter} on row ${y}`);
      }
      samples[out + i] = (line[i] + predicted) & 0xff;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let p = 0; p < width * height; ++p) {
    const s = samples.subarray(p * channels, (p + 1) * channels);
    const [r, g, b] = channels >= 3 ? [s[0], s[1], s[2]] : [s[0], s[0], s[0]];
    const a = channels === 4 ? s[3] : channels === 2 ? s[1] : 255;
    rgba.set([r, g, b, a], p * 4);
  }
  return { width, height, rgba };
}
