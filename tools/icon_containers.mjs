// Packs PNG images into the two icon container files:
//   node icon_containers.mjs ico  OUT.ico  PNG...
//   node icon_containers.mjs icns OUT.icns PNG...
// Each PNG goes in unchanged; its size is read from its header.
import { readFileSync, writeFileSync } from "node:fs";

function pngSize(bytes, name) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(signature)) {
    throw new Error(`${name} is not a PNG file`);
  }
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

function ico(images) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2); // an icon, not a cursor
  header.writeUInt16LE(images.length, 4);
  const entries = [];
  let offset = 6 + 16 * images.length;
  for (const { bytes, width, height } of images) {
    if (width > 256 || height > 256) throw new Error("an ICO image is at most 256 x 256");
    const entry = Buffer.alloc(16);
    entry.writeUInt8(width === 256 ? 0 : width, 0);
    entry.writeUInt8(height === 256 ? 0 : height, 1);
    entry.writeUInt8(0, 2); // no palette
    entry.writeUInt8(0, 3);
    entry.writeUInt16LE(1, 4); // colour planes
    entry.writeUInt16LE(32, 6); // bits per pixel
    entry.writeUInt32LE(bytes.length, 8);
    entry.writeUInt32LE(offset, 12);
    offset += bytes.length;
    entries.push(entry);
  }
  return Buffer.concat([header, ...entries, ...images.map((image) => image.bytes)]);
}

const ICNS_TYPES = { 16: "icp4", 32: "icp5", 64: "icp6", 128: "ic07", 256: "ic08", 512: "ic09", 1024: "ic10" };

function icns(images) {
  const chunks = images.map(({ bytes, width, height }) => {
    const type = ICNS_TYPES[width];
    if (!type || width !== height) throw new Error(`no ICNS type for a ${width} x ${height} image`);
    const head = Buffer.alloc(8);
    head.write(type, 0, "ascii");
    head.writeUInt32BE(8 + bytes.length, 4);
    return Buffer.concat([head, bytes]);
  });
  const head = Buffer.alloc(8);
  head.write("icns", 0, "ascii");
  head.writeUInt32BE(8 + chunks.reduce((sum, chunk) => sum + chunk.length, 0), 4);
  return Buffer.concat([head, ...chunks]);
}

const [kind, output, ...inputs] = process.argv.slice(2);
if (!["ico", "icns"].includes(kind) || !output || inputs.length === 0) {
  console.error("usage: icon_containers.mjs ico|icns OUTPUT PNG...");
  process.exit(2);
}
const images = inputs.map((name) => {
  const bytes = readFileSync(name);
  return { bytes, ...pngSize(bytes, name) };
});
writeFileSync(output, kind === "ico" ? ico(images) : icns(images));
