// The WebAssembly module under node against the native tool: on seeded random
// inputs and settings, the report is byte for byte the tool's output after its
// "Processing" line, and each find is the line of the report that it stands for.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import test from 'node:test';

import { commandOptions, defaultsWith } from '../../web/site/options.js';
import { runTool, SAMPLE, seededBytes, SITE, workFile } from './harness.mjs';

const require = createRequire(import.meta.url);
const createTovrakel = require(path.join(SITE, 'tovrakel.js'));
const scan = require(path.join(SITE, 'scan.js'));
const module = await createTovrakel();
const DEFAULTS = defaultsWith(scan.defaults(module));

const INT_MIN = -2147483648;
const INT_MAX = 2147483647;

function random(seed) {
  let x = seed;
  return () => {
    x = (Math.imul(x, 1103515245) + 12345) | 0;
    return ((x >>> 8) & 0xffffff) / 0x1000000;
  };
}

const pick = (next, choices) => choices[Math.floor(next() * choices.length)];

function randomSettings(next) {
  const sections = Math.floor(next() * 15) + 1;
  const bound = () => (next() < 0.25 ? (Math.floor(next() * 2 ** 32) | 0)
    : pick(next, [-10000000, 10000000, INT_MIN, INT_MAX, 0, 1, -1, 99, 101, 255]));
  return {
    int: (sections & 1) !== 0, float: (sections & 2) !== 0,
    double: (sections & 4) !== 0, string: (sections & 8) !== 0,
    swap: next() < 0.5,
    align: pick(next, [1, 1, 1, 2, 4, 8, 0, 3, 5, 16, -1, INT_MIN, INT_MAX]),
    length: 1024,
    min: bound(),
    max: bound(),
    smallfloat: pick(next, [1e-8, 0, -0, -1, 0.1, 1e7, Infinity, -Infinity, NaN, 5e-324, 1.5,
      1e-30, 3.4e38]),
    minstrlen: pick(next, [3, 0, 1, 2, 4, 31, 32, 64, 100, INT_MIN, INT_MAX]),
  };
}

function randomBytes(next, seed) {
  const size = pick(next, [1, 2, 4, 5, 8, 9, 31, 33, 64, 65, 100, 257, 1000, 5000, 70000]);
  const bytes = seededBytes(size, seed);
  const kind = Math.floor(next() * 4);
  for (let i = 0; i < size; i += 1) {
    if (kind === 1) {
      bytes[i] = bytes[i] % 8 === 0 ? 0 : 0x20 + (bytes[i] % 95);
    } else if (kind === 2) {
      bytes[i] = bytes[i] % 3 === 0 ? bytes[i] : 0;
    } else if (kind === 3) {
      bytes[i] = [0x00, 0x3f, 0x80, 0x41, 0xff, 0x7f][bytes[i] % 6];
    }
  }
  return bytes;
}

function inModule(bytes, use) {
  const pointer = scan.allocate(module, bytes.length);
  assert.notEqual(pointer, 0);
  module.HEAPU8.set(bytes, pointer);
  try {
    return use(pointer);
  } finally {
    scan.release(module, pointer);
  }
}

// The report of the stream `bytes` from the ranges that `cuts` make of it,
// each scanned on its own in pieces of `piece` bytes, joined section by
// section under the headers.
function moduleReport(bytes, settings, cuts = [], piece = 1 << 20) {
  const bounds = [0, ...cuts, bytes.length];
  const texts = [[], [], [], []];
  for (let i = 0; i + 1 < bounds.length; i += 1) {
    scan.scanBytes(module, bytes, settings, bounds[i], bounds[i + 1], piece)
      .forEach((text, section) => texts[section].push(text));
  }
  const selected = [settings.int, settings.float, settings.double, settings.string];
  return Buffer.concat(texts.flatMap((list, section) => (selected[section]
    ? [Buffer.from(scan.HEADERS[section]), ...list] : [])));
}

// The tool's report of a file, without the "Processing" line.
function toolReport(file, settings) {
  const size = (settings.bytes ?? 0);
  const run = runTool([...commandOptions({ ...settings, length: size }, DEFAULTS), path.basename(file)],
    path.dirname(file));
  assert.equal(run.status, 0);
  const header = Buffer.from(`\nProcessing ${path.basename(file)}:\n`);
  assert.deepEqual(run.output.subarray(0, header.length), header);
  return run.output.subarray(header.length);
}

// "%f" of a double: its exact value rounded to six decimals, halfway to even.
function fixed6(value) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, value);
  const bits = view.getBigUint64(0);
  const negative = bits >> 63n === 1n;
  const exponent = Number((bits >> 52n) & 0x7ffn);
  let mantissa = bits & ((1n << 52n) - 1n);
  let power = -1074;
  if (exponent > 0) {
    mantissa |= 1n << 52n;
    power = exponent - 1075;
  }
  let numerator = mantissa * 1000000n;
  let denominator = 1n;
  if (power >= 0) {
    numerator <<= BigInt(power);
  } else {
    denominator <<= BigInt(-power);
  }
  let units = numerator / denominator;
  const twice = 2n * (numerator % denominator);
  if (twice > denominator || (twice === denominator && (units & 1n) === 1n)) {
    units += 1n;
  }
  const digits = units.toString().padStart(7, '0');
  return `${negative ? '-' : ''}${digits.slice(0, -6)}.${digits.slice(-6)}`;
}

function findLine(find) {
  const offset = find.offset.toString(16).padStart(4, '0');
  if (find.section === 3) {
    return Buffer.concat([Buffer.from(`${offset}: `), find.text]);
  }
  return Buffer.from(`${offset}: ${find.section === 0 ? find.intValue : fixed6(find.realValue)}`);
}

// The report's lines that are finds: all but the headers and their blank lines.
function findLines(report) {
  const headers = new Set(['', 'INT (4 bytes):', 'FLOAT (4 bytes):', 'DOUBLE (8 bytes):', 'STRINGS:']);
  const lines = [];
  let start = 0;
  for (let end = report.indexOf(10); end >= 0; end = report.indexOf(10, start)) {
    const line = report.subarray(start, end);
    // A text run is never empty, so an empty line or a header text is never a find.
    if (!headers.has(line.toString('latin1'))) {
      lines.push(line);
    }
    start = end + 1;
  }
  assert.equal(start, report.length, 'the report ends with a line end');
  return lines;
}

function compare(file, bytes, settings, label) {
  const expected = toolReport(file, { ...settings, bytes: bytes.length });
  const actual = moduleReport(bytes, settings);
  assert.ok(actual.equals(expected), `${label}: the report differs from the tool's`);
  const finds = inModule(bytes, (pointer) => scan.finds(module, pointer, bytes.length, settings));
  const lines = findLines(expected);
  assert.equal(finds.length, lines.length, `${label}: one find per line`);
  finds.forEach((find, i) => {
    assert.ok(findLine(find).equals(lines[i]),
      `${label}: find ${i} reads ${findLine(find)}, the line is ${lines[i]}`);
    assert.equal(find.length, find.section === 3 ? find.text.length : [4, 4, 8][find.section]);
  });
}

test('the sample file with each section and byte order', async () => {
  const { readFileSync } = await import('node:fs');
  const bytes = new Uint8Array(readFileSync(SAMPLE));
  for (const swap of [false, true]) {
    for (const align of [1, 4]) {
      const settings = {
        int: true, float: true, double: true, string: true, swap, align, length: 1024,
        min: -10000000, max: 10000000, smallfloat: 1e-8, minstrlen: 3,
      };
      compare(SAMPLE, bytes, settings, `sample.bin swap=${swap} align=${align}`);
    }
  }
});

test('seeded random inputs and settings', () => {
  const next = random(20261224);
  for (let round = 0; round < 400; round += 1) {
    const bytes = randomBytes(next, round + 1);
    const settings = randomSettings(next);
    const file = workFile(`differential-${round}.bin`, bytes);
    compare(file, bytes, settings, `round ${round} (${JSON.stringify(settings)}, ${bytes.length} bytes)`);
  }
});

test('ranges scanned apart, in pieces of any size, join into the tool\'s report', () => {
  const next = random(7);
  for (let round = 0; round < 300; round += 1) {
    const bytes = randomBytes(next, 1000 + round);
    const settings = randomSettings(next);
    const cuts = [];
    for (let count = Math.floor(next() * 6); count > 0; count -= 1) {
      cuts.push(Math.floor(next() * (bytes.length + 1)));
    }
    cuts.sort((a, b) => a - b);
    const piece = pick(next, [1, 2, 3, 7, 64, 1000, 1 << 20]);
    const file = workFile(`ranges-${round}.bin`, bytes);
    const expected = toolReport(file, { ...settings, bytes: bytes.length });
    const actual = moduleReport(bytes, settings, cuts, piece);
    assert.ok(actual.equals(expected),
      `round ${round}: cuts ${cuts} of ${bytes.length}, pieces of ${piece}, ${JSON.stringify(settings)}`);
  }
});

test('the module\'s defaults are the tool\'s', () => {
  // Each default given to the tool as an option leaves its report as it is
  // without options, on random bytes with finds of every kind.
  const bytes = seededBytes(1 << 16, 99);
  const file = workFile('defaults.bin', bytes);
  const plain = runTool(['-length', String(bytes.length), path.basename(file)], path.dirname(file));
  const settings = {
    int: true, float: true, double: true, string: true, ...DEFAULTS, length: bytes.length,
  };
  for (const name of ['align', 'min', 'max', 'minstrlen', 'smallfloat']) {
    // Every other value left as the tool's, this one given.
    const options = commandOptions(settings, { ...DEFAULTS, [name]: undefined });
    assert.ok(options.includes(`-${name}`), name);
    const run = runTool([...options, path.basename(file)], path.dirname(file));
    assert.equal(run.status, 0);
    assert.ok(run.output.equals(plain.output), `-${name} ${DEFAULTS[name]} changes the report`);
  }
});
