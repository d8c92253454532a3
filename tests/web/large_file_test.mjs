// The page on a file of 4.5 GiB, sparse on disk, beyond what the tool reads
// (2^31 - 1 bytes) and beyond 32-bit offsets: finds planted just past 2^31,
// just past 2^32 and near the end are in the view at their true offsets, with
// their bytes, and in the download, which is the tool's report of each
// planted piece (a small file of it) at the piece's offset; the renderer's
// memory, workers included, stays below 1 GiB throughout.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser, launchProfile, runTool, serveSite, WORK } from './harness.mjs';

const SIZE = 4.5 * 2 ** 30;
const MEMORY_LIMIT = 2 ** 30;
// Bytes of zeros on each side of a planted piece: no find of the whole file
// reaches past them, so the tool's report of the piece alone is the whole
// file's around it.
const MARGIN = 32;

const int32 = (value) => { const b = Buffer.alloc(4); b.writeInt32LE(value); return b; };
const float32 = (value) => { const b = Buffer.alloc(4); b.writeFloatLE(value); return b; };
const float64 = (value) => { const b = Buffer.alloc(8); b.writeDoubleLE(value); return b; };

// Where each piece lies, and its bytes.
const PLANTED = [
  { offset: 2 ** 31 + 5, bytes: Buffer.concat([int32(1234567), Buffer.alloc(3), float32(2.5)]) },
  { offset: 2 ** 32 + 3, bytes: Buffer.concat([Buffer.from('past four gigabytes'), Buffer.alloc(2), float64(-98765.25)]) },
  { offset: SIZE - 100, bytes: Buffer.concat([float64(3.25), Buffer.alloc(1), Buffer.from('the end is near')]) },
];

let server;
let browser;
let file;

before(async () => {
  server = await serveSite();
  browser = await launchBrowser();
  file = path.join(WORK, 'sparse-4g5.bin');
  fs.rmSync(file, { force: true });
  const handle = fs.openSync(file, 'w');
  fs.ftruncateSync(handle, SIZE);
  for (const { offset, bytes } of PLANTED) {
    fs.writeSync(handle, bytes, 0, bytes.length, offset);
  }
  fs.closeSync(handle);
});

after(async () => {
  await browser?.close();
  server?.stop();
  if (file) {
    fs.rmSync(file, { force: true });
  }
});

// The resident memory of the renderers of the browsers that this process
// started (the page and its workers live in them), in bytes, from /proc.
function rendererMemory(browserPid = process.pid) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) {
      continue;
    }
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(Number(name), parent);
    } catch {
      // gone meanwhile
    }
  }
  const descends = (pid) => {
    for (let at = pid; at > 1; at = children.get(at)) {
      if (at === browserPid) {
        return true;
      }
    }
    return false;
  };
  let total = 0;
  for (const pid of children.keys()) {
    try {
      if (!descends(pid) || !fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) {
        continue;
      }
      const rss = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      total += rss ? Number(rss[1]) * 1024 : 0;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

// The lines that the tool prints, by section, for the planted pieces, each
// read from a small file of it and its margins at the piece's true offset.
function expectedReport(args, name) {
  const sections = [[], [], [], []];
  const titles = ['INT (4 bytes):', 'FLOAT (4 bytes):', 'DOUBLE (8 bytes):', 'STRINGS:'];
  for (const { offset, bytes } of PLANTED) {
    const start = offset - MARGIN;
    const piece = Buffer.concat([Buffer.alloc(MARGIN), bytes, Buffer.alloc(MARGIN)]);
    fs.writeFileSync(path.join(WORK, 'piece.bin'), piece);
    const lines = runTool([...args, '-length', String(piece.length), 'piece.bin']).output
      .toString('latin1').split('\n');
    let section = -1;
    for (const line of lines) {
      const title = titles.indexOf(line);
      if (title >= 0) {
        section = title;
      } else if (section >= 0 && line !== '') {
        const [, hex, rest] = /^([0-9a-f]+): (.*)$/.exec(line);
        sections[section].push(`${(start + parseInt(hex, 16)).toString(16).padStart(4, '0')}: ${rest}\n`);
      }
    }
  }
  return `\nProcessing ${name}:\n${titles.map((title, i) => `\n${title}\n${sections[i].join('')}`).join('')}`;
}

// In a private window the page keeps the report in Blobs; with an ordinary
// profile, in files of the origin's storage.
for (const where of ['a private window', 'an ordinary profile']) {
  test(`a sparse 4.5 GiB file in ${where}: the planted finds past 2^31, 2^32 and near the end, in the view and the download, in under 1 GiB`, async () => {
    const context = where === 'a private window' ? await browser.newContext({ acceptDownloads: true })
      : await launchProfile('large-file-profile');
    try {
      await scanLargeFile(context);
    } finally {
      await context.close();
    }
  });
}

async function scanLargeFile(context) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(`console: ${message.text()}`);
    }
  });
  await page.addInitScript((cores) => {
    delete window.showSaveFilePicker;
    if (cores) {
      Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => cores });
    }
  }, Number(process.env.CORES || 0));
  await page.goto(server.url);
  // Zeros are no find: an integer must lie above 0.
  await page.locator('#whole').check();
  await page.locator('#min').fill('0');
  let peak = rendererMemory();
  console.log(`# renderer memory before the scan: ${(peak / 2 ** 20).toFixed(0)} MiB`);
  const sampler = setInterval(() => { peak = Math.max(peak, rendererMemory()); }, 100);
  const started = Date.now();
  const progress = [];
  // Every text of the status line, as the scan goes.
  await page.evaluate(() => {
    window.statusTexts = [];
    const status = document.getElementById('status');
    new MutationObserver(() => window.statusTexts.push(status.textContent))
      .observe(status, { childList: true, characterData: true, subtree: true });
  });
  try {
    await page.setInputFiles('#file', file);
    // The scan's end, whichever way it ends.
    await page.waitForFunction(() => {
      const report = document.getElementById('report');
      return Number(report.dataset.runs || 0) > 0 && report.getAttribute('aria-busy') === 'false';
    }, null, { timeout: 240000 });
  } finally {
    clearInterval(sampler);
  }
  const seconds = (Date.now() - started) / 1000;
  assert.equal(await page.textContent('#message'), '');
  // Bytes done of bytes to do, on the way.
  for (const text of await page.evaluate(() => window.statusTexts)) {
    const match = /^Scanning sparse-4g5\.bin… ([\d,]+) of 4,831,838,208 bytes$/.exec(text);
    if (match) {
      progress.push(Number(match[1].replaceAll(',', '')));
    }
  }
  assert.ok(progress.some((done) => done > 0 && done < SIZE), `progress ${progress}`);
  assert.deepEqual(progress, [...progress].sort((a, b) => a - b), 'the count only goes up');
  assert.match(await page.textContent('#command'), /^No command line: the tool reads at most 2,147,483,647 bytes/);
  assert.equal(await page.textContent('#length-used'), 'value used: 4831838208 (the file\'s size, beyond the tool\'s largest)');

  const expected = expectedReport(['-min', '0'], 'sparse-4g5.bin');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  const report = fs.readFileSync(await download.path()).toString('latin1');
  assert.equal(report, expected);

  // In the view: each planted piece's finds at their true offsets, and the
  // bytes of one of them read back from the file.
  for (const { offset, bytes } of PLANTED) {
    const shown = await page.$$eval('.line.find', (lines, [from, to]) => lines
      .filter((line) => Number(line.dataset.offset) >= from && Number(line.dataset.offset) < to)
      .map((line) => line.dataset.offset), [offset, offset + bytes.length]);
    assert.ok(shown.length > 0, `no find shown at ${offset.toString(16)}`);
  }
  const far = PLANTED[1].offset;
  await page.click(`.line[data-section="STRINGS"][data-offset="${far}"]`);
  await page.waitForSelector('#hex:not([hidden]) mark');
  assert.match(await page.textContent('#hex-title'), new RegExp(`^STRINGS find at offset 0x${far.toString(16)} `));
  const marks = await page.$$eval('#hex-rows mark', (list) => list.map((mark) => mark.textContent));
  assert.equal(marks.filter((_, i) => i % 2 === 1).join(''), 'past four gigabytes');
  const rows = await page.$$eval('#hex-rows .hex-row', (list) => list.map((row) => row.textContent));
  const row = `${(Math.floor(far / 16) * 16).toString(16)}  `;
  assert.ok(rows.some((text) => text.startsWith(row)), rows.join('|'));
  console.log(`# 4.5 GiB sparse file: ready in ${seconds.toFixed(1)} s, renderer memory at most ` +
    `${(peak / 2 ** 20).toFixed(0)} MiB`);
  assert.ok(peak < MEMORY_LIMIT, `renderer memory ${peak} bytes`);
  assert.deepEqual(problems, []);
}
