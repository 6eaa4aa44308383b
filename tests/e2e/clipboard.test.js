// The system clipboard through the real window: an image put on it by one command is read back by
// another as a PNG file, with RGB turned into RGBA on the way.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { after, before, test } from "node:test";
import { invoke, launch } from "./harness.js";

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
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
// An 8-bit PNG of the given colour type (2: RGB, 6: RGBA) from rows of raw pixel bytes.
function encodePng(width, height, colourType, rows) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, colourType, 0, 0, 0], 8);
  const raw = Buffer.concat(rows.map((row) => Buffer.concat([Buffer.from([0]), Buffer.from(row)])));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
// Width, height, colour type and unfiltered pixel bytes of an 8-bit, non-interlaced PNG.
function decodePng(file) {
  let offset = 8;
  let header;
  const data = [];
  while (offset < file.length) {
    const length = file.readUInt32BE(offset);
    const type = file.toString("ascii", offset + 4, offset + 8);
    const body = file.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") header = body;
    if (type === "IDAT") data.push(body);
    offset += 12 + length;
  }
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  const colourType = header[9];
  const channels = { 2: 3, 6: 4 }[colourType];
  const stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(data));
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const upLeft = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const paeth = () => {
        const p = left + up - upLeft;
        const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        return a <= b && a <= c ? left : b <= c ? up : upLeft;
      };
      const predictor = [0, left, up, (left + up) >> 1, paeth()][filter];
      pixels[y * stride + x] = (value + predictor) & 0xff;
    }
  }
  return { width, height, colourType, pixels: [...pixels] };
}

let app;
let folder;
before(async () => {
  app = await launch();
  folder = fs.mkdtempSync(path.join(os.tmpdir(), "marplune-e2e-clipboard-"));
});
after(async () => {
  await app?.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

test("an RGB image copied to the clipboard comes back as an RGBA PNG", async () => {
  const { driver } = app;
  const source = path.join(folder, "two-pixels.png");
  fs.writeFileSync(source, encodePng(2, 1, 2, [[255, 0, 0, 0, 0, 255]]));
  assert.deepEqual(await invoke(driver, "copy_image_to_clipboard", { path: source }), { value: null });

  const saved = await invoke(driver, "read_clipboard_image", {});
  assert.ok(saved.value, JSON.stringify(saved));
  assert.match(saved.value, /marplune-clipboard(-\d+)?\/clipboard-\d+(-\d+)?\.png$/);
  const image = decodePng(fs.readFileSync(saved.value));
  assert.deepEqual(image, { width: 2, height: 1, colourType: 6, pixels: [255, 0, 0, 255, 0, 0, 255, 255] });
});
