// A small PNG reader for the screenshot comparison: 8-bit greyscale, RGB,
// grey+alpha and RGBA images without interlacing (what the game and
// Chromium write), decoded to RGBA bytes.
import { inflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CHANNELS = { 0: 1, 2: 3, 4: 2, 6: 4 };

export function decodePng(buf, name = 'image') {
  if (buf.length < 8 || !buf.subarray(0, 8).equals(SIGNATURE)) throw new Error(`${name} is not a PNG file`);
  let width = 0, height = 0, depth = 0, colour = 0, interlace = 0;
  const data = [];
  for (let at = 8; at + 8 <= buf.length;) {
    const length = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      [depth, colour] = [body[8], body[9]];
      interlace = body[12];
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  const channels = CHANNELS[colour];
  if (depth !== 8 || !channels || interlace !== 0) {
    throw new Error(`${name}: only 8-bit, non-interlaced grey/RGB/RGBA PNGs are read (depth ${depth}, colour type ${colour}, interlace ${interlace})`);
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  if (raw.length < height * (stride + 1)) throw new Error(`${name}: the image data is shorter than ${width}x${height}`);
  const rows = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : null;
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = up ? up[i] : 0;
      const c = up && i >= channels ? up[i - channels] : 0;
      let p;
      switch (filter) {
        case 0: p = 0; break;
        case 1: p = a; break;
        case 2: p = b; break;
        case 3: p = (a + b) >> 1; break;
        case 4: {
          const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
          p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error(`${name}: row ${y} has the unknown filter ${filter}`);
      }
      out[i] = (src[i] + p) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0, o = 0; i < rows.length; i += channels, o += 4) {
    const grey = channels <= 2;
    rgba[o] = rows[i];
    rgba[o + 1] = grey ? rows[i] : rows[i + 1];
    rgba[o + 2] = grey ? rows[i] : rows[i + 2];
    rgba[o + 3] = channels === 2 ? rows[i + 1] : channels === 4 ? rows[i + 3] : 255;
  }
  return { width, height, rgba };
}

/// Mean absolute difference of the colour channels (0..255), and the share of
/// pixels where some channel differs by more than `threshold`.
export function compareImages(a, b, threshold = 48) {
  if (a.width !== b.width || a.height !== b.height) {
    throw new Error(`the images differ in size: ${a.width}x${a.height} and ${b.width}x${b.height}`);
  }
  let sum = 0, differing = 0;
  for (let o = 0; o < a.rgba.length; o += 4) {
    let worst = 0;
    for (let c = 0; c < 3; ++c) {
      const d = Math.abs(a.rgba[o + c] - b.rgba[o + c]);
      sum += d;
      if (d > worst) worst = d;
    }
    if (worst > threshold) ++differing;
  }
  const pixels = a.width * a.height;
  return { meanDiff: sum / (pixels * 3), differingShare: differing / pixels };
}
