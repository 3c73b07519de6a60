// Files for the edit tests (PDF pages with lines of text at known places, a
// solid PNG) and reading an exported page back as pixels and text.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync } from "node:zlib";

import { makeTestPdf } from "../src/testing/testPdf";

export interface TextLine {
  text: string;
  /** Baseline position in PDF points, origin bottom left. */
  x: number;
  y: number;
}

export const pageSize = { width: 600, height: 800 };
export const fontSize = 24;

/** A PDF of 600 × 800 pt pages, each showing its lines in Helvetica 24. */
export function writeTextPdf(path: string, pages: TextLine[][]): string {
  const texts = (lines: TextLine[]) => lines.map(({ text, x, y }) => ({ text, x, y, size: fontSize }));
  writeFileSync(path, makeTestPdf(pages.map((lines) => ({ ...pageSize, texts: texts(lines) }))));
  return path;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** An opaque RGB PNG of one colour. */
export function writeSolidPng(path: string, width: number, height: number, rgb: [number, number, number]): string {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // truecolour
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => rgb).flat())]);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(pixels)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
  writeFileSync(path, png);
  return path;
}

export interface Raster {
  width: number;
  height: number;
  pixel(x: number, y: number): [number, number, number];
}

/** Page `page` of a PDF rendered by pdftoppm at 72 dpi, its crop box. */
export function renderPage(pdf: string, page: number, dir: string): Raster {
  const prefix = join(dir, `page-${page}-${Date.now()}`);
  execFileSync("pdftoppm", ["-cropbox", "-r", "72", "-f", String(page), "-l", String(page), "-singlefile", pdf, prefix]);
  const data = readFileSync(`${prefix}.ppm`);
  // "P6", width, height, maximum value, each followed by one whitespace.
  const fields: string[] = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(data[at]))) at += 1;
    let field = "";
    while (!/\s/.test(String.fromCharCode(data[at]))) field += String.fromCharCode(data[at++]);
    fields.push(field);
  }
  at += 1;
  const [, width, height] = fields.map(Number);
  return {
    width,
    height,
    pixel(x, y) {
      const i = at + (Math.floor(y) * width + Math.floor(x)) * 3;
      return [data[i], data[i + 1], data[i + 2]];
    },
  };
}

export interface Fractions {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The share of the pixels in the middle of a page region (its outer fifth
 * on each side left out) for which `test` holds. */
export function shareOf(raster: Raster, region: Fractions, test: (rgb: [number, number, number]) => boolean): number {
  const x0 = (region.x + region.w * 0.2) * raster.width;
  const x1 = (region.x + region.w * 0.8) * raster.width;
  const y0 = (region.y + region.h * 0.2) * raster.height;
  const y1 = (region.y + region.h * 0.8) * raster.height;
  let hits = 0;
  let total = 0;
  for (let y = Math.floor(y0); y < y1; y += 1) {
    for (let x = Math.floor(x0); x < x1; x += 1) {
      total += 1;
      if (test(raster.pixel(x, y))) hits += 1;
    }
  }
  return total === 0 ? 0 : hits / total;
}

export const isBlack = ([r, g, b]: [number, number, number]) => r < 60 && g < 60 && b < 60;
export const isWhite = ([r, g, b]: [number, number, number]) => r > 235 && g > 235 && b > 235;
export const isRed = ([r, g, b]: [number, number, number]) => r > 150 && g < 110 && b < 110;
export const isBlue = ([r, g, b]: [number, number, number]) => b > 200 && r < 60 && g < 60;

export function pageText(pdf: string, page: number): string {
  return execFileSync("pdftotext", ["-f", String(page), "-l", String(page), pdf, "-"]).toString();
}
