// The page's speed beside the tool's: a default report of 64 MiB of seeded
// random bytes, in headless Chromium with an ordinary profile, from choosing
// the file to the page settled with its download enabled, for 1, 2, 4 and 6
// workers (and 6 in a private window, whose storage is in memory), against
// the native tool writing the same report to a file; then the download (the
// click to the file complete on disk) against Chromium saving a ready Blob of
// the same size, the two taken in turn on the same page. Runs interleaved,
// medians printed with their ratios.
//   node --no-experimental-fetch speed.mjs [RUNS]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {
  launchBrowser, launchProfile, seededBytes, serveSite, sha256, storedNames, TOOL, WORK, workFile,
} from './harness.mjs';

const SIZE = 64 << 20;
const WORKERS = [1, 2, 4, 6];
// Downloads and saved Blobs taken in turn after each 6-worker scan.
const SAVES = 3;
const runs = Number(process.argv[2] || 5);
const file = workFile('speed-64m.bin', seededBytes(SIZE, 2026));
const nativeOutput = path.join(WORK, 'speed-native.txt');

function nativeSeconds() {
  const out = fs.openSync(nativeOutput, 'w');
  const start = process.hrtime.bigint();
  const run = spawnSync(TOOL, ['-length', String(SIZE), path.basename(file)], {
    cwd: WORK, stdio: ['ignore', out, 'inherit'],
  });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  fs.closeSync(out);
  if (run.status !== 0) {
    throw new Error(`the tool ended with ${run.status}`);
  }
  return seconds;
}

// A page in `context` whose browser says it has `cores` cores, with its
// workers started; closing it closes the context when `own`.
async function openPage(context, url, cores, own) {
  const page = await context.newPage();
  await page.addInitScript((count) => {
    delete window.showSaveFilePicker;
    Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => count });
  }, cores);
  await page.goto(url);
  await page.locator('#whole').check();
  // The workers compile and warm up the module when the page opens.
  await page.waitForTimeout(1000);
  return { page, close: () => (own ? context.close() : page.close()) };
}

// The scan's end, whichever way it ends; one without a report to save fails.
async function settled(page) {
  await page.waitForFunction(() => {
    const report = document.getElementById('report');
    return Number(report.dataset.runs || 0) > 0 && report.getAttribute('aria-busy') === 'false';
  }, null, { polling: 10, timeout: 120000 }).catch(async (error) => {
    throw new Error(`${error.message}; the page says "${await page.textContent('#status')}"`);
  });
  if (await page.isDisabled('#download')) {
    throw new Error(`no report to save: ${await page.textContent('#message')}`);
  }
}

// Seconds from the click on `selector` to the file complete on disk, and the file.
async function saveSeconds(page, selector) {
  const clicked = process.hrtime.bigint();
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  const saved = await download.path();
  const seconds = Number(process.hrtime.bigint() - clicked) / 1e9;
  const bytes = fs.readFileSync(saved);
  await download.delete();
  return { seconds, bytes };
}

// A link on the page to a ready Blob of `size` bytes, made of 32 MiB parts,
// saved as a file.
function addBlobLink(page, size) {
  return page.evaluate(async (bytes) => {
    const part = new Uint8Array(32 << 20);
    for (let i = 0; i < part.length; i += 1) {
      part[i] = 0x30 + (i % 10);
    }
    const parts = [];
    for (let left = bytes; left > 0; left -= part.length) {
      parts.push(new Blob([part.subarray(0, Math.min(part.length, left))]));
    }
    const blob = new Blob(parts, { type: 'text/plain' });
    await blob.slice(blob.size - 1).arrayBuffer();
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = 'blob.txt';
    link.id = 'saved-blob';
    link.textContent = 'save';
    document.body.append(link);
  }, size);
}

// Seconds from choosing the file to the report ready to save, where the page
// kept it ('files' or 'blobs'), and with `saves`, the downloads and saved
// Blobs of the same size, in turn.
async function pageRun(context, url, cores, { own = false, saves = 0 } = {}) {
  const { page, close } = await openPage(context, url, cores, own);
  const start = process.hrtime.bigint();
  await page.setInputFiles('#file', file);
  await settled(page);
  const ready = Number(process.hrtime.bigint() - start) / 1e9;
  const store = (await storedNames(page)).some((name) => name.startsWith('report-')) ? 'files' : 'blobs';
  const downloads = [];
  const floors = [];
  let report = null;
  if (saves > 0) {
    const first = await saveSeconds(page, '#download');
    report = first.bytes;
    await addBlobLink(page, report.length);
    for (let i = 0; i < saves; i += 1) {
      const floor = await saveSeconds(page, '#saved-blob');
      if (floor.bytes.length !== report.length) {
        throw new Error('the saved Blob is short');
      }
      floors.push(floor.seconds);
      downloads.push((await saveSeconds(page, '#download')).seconds);
    }
  }
  await close();
  return { ready, store, downloads, floors, report };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const list = (values) => values.map((s) => s.toFixed(3)).join(' ');
const load = () => os.loadavg().map((value) => value.toFixed(1)).join(' ');

const server = await serveSite();
const browser = await launchBrowser();
const profile = await launchProfile('speed-profile');
try {
  const loadBefore = load();
  const native = [];
  const ready = new Map(WORKERS.map((count) => [count, []]));
  const stores = new Map(WORKERS.map((count) => [count, new Set()]));
  const privateReady = [];
  const privateStores = new Set();
  const downloads = [];
  const floors = [];
  let size = 0;
  for (let i = 0; i < runs; i += 1) {
    for (const count of WORKERS) {
      native.push(nativeSeconds());
      const last = count === WORKERS[WORKERS.length - 1];
      const run = await pageRun(profile, server.url, count, { saves: last ? SAVES : 0 });
      ready.get(count).push(run.ready);
      stores.get(count).add(run.store);
      if (last) {
        downloads.push(...run.downloads);
        floors.push(...run.floors);
        if (sha256(run.report) !== sha256(fs.readFileSync(nativeOutput))) {
          throw new Error(`the downloaded report differs from the tool's (${count} workers)`);
        }
        size = run.report.length;
      }
    }
    const closed = await browser.newContext({ acceptDownloads: true });
    const run = await pageRun(closed, server.url, 6, { own: true });
    privateReady.push(run.ready);
    privateStores.add(run.store);
  }
  const tool = median(native);
  const row = (label, values, kept) => console.log(`  ${label.padEnd(34)}${median(values).toFixed(3)} s   ` +
    `${(median(values) / tool).toFixed(2)}x the tool   kept in ${[...kept].join(', ')}   (${list(values)})`);
  console.log(`64 MiB default report (${size.toLocaleString('en')} bytes), medians of ${runs} interleaved runs:`);
  console.log(`  ${'native tool to a file'.padEnd(34)}${tool.toFixed(3)} s   (${list(native)})`);
  for (const count of WORKERS) {
    row(`page, ${count} worker${count === 1 ? '' : 's'}, ready`, ready.get(count), stores.get(count));
  }
  row('page, 6 workers, private window', privateReady, privateStores);
  console.log(`  ${`download, ${WORKERS[WORKERS.length - 1]} workers`.padEnd(34)}${median(downloads).toFixed(3)} s   (${list(downloads)})`);
  console.log(`  ${'ready Blob saved'.padEnd(34)}${median(floors).toFixed(3)} s   (${list(floors)})`);
  console.log(`  download / Blob saved              ${(median(downloads) / median(floors)).toFixed(2)}x (at most 1.2x wanted)`);
  // The page's workers share the cores with whatever else runs.
  console.log(`  ${os.cpus().length} cores, load average ${loadBefore} before, ${load()} after`);
} finally {
  await profile.close();
  await browser.close();
  server.stop();
}
