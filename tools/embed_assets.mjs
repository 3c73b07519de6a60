// Turns files into C++ sources that compile them into the program.
//
//   node embed_assets.mjs page  DIST_DIR  OUT.cpp
//     every file of the page's build as a Brotli stream, keyed by its path
//     under the page's origin ("/index.html", "/assets/…"), and the
//     "sha256-" hash sources of the page's scripts: the bundle that
//     index.html loads first, then every other script (the PDF worker).
//   node embed_assets.mjs icons ICONS_DIR OUT.cpp
//     APP_ICON_PNG (128x128.png as it is) and DEFAULT_WINDOW_ICON_RGBA
//     (32x32.png decoded to 8-bit RGBA).
import { createHash } from "node:crypto";
import { readdirSync, readFileSync, statSync, writeFileSync, mkdirSync } from "node:fs";
import { dirname, join, relative, sep } from "node:path";
import { brotliCompressSync, constants, inflateSync } from "node:zlib";

// The bytes as a C++ string literal body: printable ASCII as itself, every
// other byte as a three-digit octal escape (so no digit after it can join it).
function literal(bytes) {
  const lines = [];
  let line = "";
  for (const byte of bytes) {
    const c = String.fromCharCode(byte);
    if (byte >= 0x20 && byte < 0x7f && c !== '"' && c !== "\\" && c !== "?") line += c;
    else line += "\\" + byte.toString(8).padStart(3, "0");
    if (line.length >= 100) {
      lines.push(`"${line}"`);
      line = "";
    }
  }
  if (line.length > 0 || lines.length === 0) lines.push(`"${line}"`);
  return lines.join("\n    ");
}

function byteArray(name, bytes) {
  return `const unsigned char ${name}[${bytes.length + 1}] =\n    ${literal(bytes)};\n`;
}

function filesUnder(root) {
  const found = [];
  const walk = (folder) => {
    for (const entry of readdirSync(folder).sort()) {
      const path = join(folder, entry);
      if (statSync(path).isDirectory()) walk(path);
      else found.push(path);
    }
  };
  walk(root);
  return found;
}

const TEXT_EXTENSIONS = /\.(html|js|mjs|css|svg|json|txt)$/;

function compress(bytes, name) {
  return brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_MODE]: TEXT_EXTENSIONS.test(name)
        ? constants.BROTLI_MODE_TEXT
        : constants.BROTLI_MODE_GENERIC,
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
}

function hashSource(bytes) {
  return `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;
}

function pageSource(dist) {
  const files = filesUnder(dist).map((path) => ({
    key: "/" + relative(dist, path).split(sep).join("/"),
    bytes: readFileSync(path),
  }));
  const index = files.find((file) => file.key === "/index.html");
  if (!index) throw new Error(`${dist} holds no index.html: build the page first (make ui)`);
  const entry = /<script[^>]*type="module"[^>]*src="([^"]+)"/.exec(index.bytes.toString("utf8"))?.[1];
  const scripts = files.filter((file) => /\.(js|mjs)$/.test(file.key));
  scripts.sort((a, b) => (a.key === entry ? -1 : b.key === entry ? 1 : a.key < b.key ? -1 : 1));

  let out = "// Made by tools/embed_assets.mjs from the page's build; do not edit.\n";
  out += '#include "app/config.hpp"\n\nnamespace sheafmill {\nnamespace {\n\n';
  files.forEach((file, i) => {
    out += `// ${file.key}: ${file.bytes.length} bytes\n`;
    out += byteArray(`asset_${i}`, compress(file.bytes, file.key));
  });
  out += "\nconst EmbeddedAsset asset_table[] = {\n";
  files.forEach((file, i) => {
    out += `    {"${file.key}", {asset_${i}, sizeof asset_${i} - 1}, ${file.bytes.length}},\n`;
  });
  out += "};\n\nconst std::string_view script_hashes[] = {\n";
  for (const script of scripts) out += `    "${hashSource(script.bytes)}",\n`;
  if (scripts.length === 0) out += '    "",\n';
  out += "};\n\n}  // namespace\n\n";
  out += "EmbeddedAssets embedded_assets() {\n";
  out += `    return EmbeddedAssets{asset_table, std::span(script_hashes, ${scripts.length})};\n}\n\n`;
  out += "}  // namespace sheafmill\n";
  return out;
}

// Decodes a non-interlaced 8-bit RGBA PNG.
function decodeRgbaPng(bytes, name) {
  let offset = 8;
  let header;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString("ascii", offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") header = body;
    if (type === "IDAT") data.push(body);
    offset += 12 + length;
  }
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  if (header[8] !== 8 || header[9] !== 6 || header[12] !== 0) {
    throw new Error(`${name} must be an 8-bit RGBA PNG without interlacing`);
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * 4;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= 4 ? out[y * stride + x - 4] : 0;
      const up = y > 0 ? out[(y - 1) * stride + x] : 0;
      const upLeft = x >= 4 && y > 0 ? out[(y - 1) * stride + x - 4] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      } else if (filter !== 0) throw new Error(`${name}: unknown PNG filter ${filter}`);
      out[y * stride + x] = (row[x] + predictor) & 0xff;
    }
  }
  return { width, height, rgba: out };
}

function iconsSource(folder) {
  const appIcon = readFileSync(join(folder, "128x128.png"));
  const small = decodeRgbaPng(readFileSync(join(folder, "32x32.png")), "32x32.png");
  if (small.width !== 32 || small.height !== 32) throw new Error("32x32.png must be 32 x 32 pixels");
  let out = "// Made by tools/embed_assets.mjs from icons/; do not edit.\n";
  out += '#include "app/config.hpp"\n#include "app/window.hpp"\n\nnamespace sheafmill {\nnamespace {\n\n';
  out += byteArray("app_icon_png", appIcon);
  out += byteArray("default_window_icon_rgba", small.rgba);
  out += "\n}  // namespace\n\n";
  out += "const std::span<const std::uint8_t> APP_ICON_PNG{app_icon_png, sizeof app_icon_png - 1};\n";
  out += "const std::span<const std::uint8_t> DEFAULT_WINDOW_ICON_RGBA{default_window_icon_rgba,\n";
  out += "                                                          sizeof default_window_icon_rgba - 1};\n\n";
  out += "}  // namespace sheafmill\n";
  return out;
}

const [mode, input, output] = process.argv.slice(2);
if (!["page", "icons"].includes(mode) || !input || !output) {
  console.error("usage: embed_assets.mjs page|icons INPUT_DIR OUTPUT.cpp");
  process.exit(2);
}
try {
  const source = mode === "page" ? pageSource(input) : iconsSource(input);
  mkdirSync(dirname(output), { recursive: true });
  writeFileSync(output, source);
} catch (error) {
  console.error(`embed_assets: ${error.message}`);
  process.exit(1);
}
