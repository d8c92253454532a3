// The page's speed beside the tool's: a default report of 64 MiB of seeded
// random bytes, in headless Chromium from choosing the file to the page
// settled with its download enabled, for 1, 2, 4 and 6 workers, against the
// native tool writing the same report to a file; then the download (the
// click to the file complete on disk) against Chromium saving a ready Blob of
// the same size. Runs interleaved, medians printed with their ratios.
//   node --no-experimental-fetch speed.mjs [RUNS]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { launchBrowser, seededBytes, serveSite, sha256, TOOL, WORK, workFile } from './harness.mjs';

const SIZE = 64 << 20;
const WORKERS = [1, 2, 4, 6];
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

// A page whose browser says it has `cores` cores, with its workers started.
async function openPage(browser, url, cores) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  await page.addInitScript((count) => {
    delete window.showSaveFilePicker;
    Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => count });
  }, cores);
  await page.goto(url);
  await page.locator('#whole').check();
  // The workers compile and warm up the module when the page opens.
  await page.waitForTimeout(1000);
  return { page, close: () => context.close() };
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

// Seconds from choosing the file to the report ready to save, and from the
// click on Download to the file complete on disk.
async function pageSeconds(browser, url, cores) {
  const { page, close } = await openPage(browser, url, cores);
  const start = process.hrtime.bigint();
  await page.setInputFiles('#file', file);
  await settled(page);
  const ready = Number(process.hrtime.bigint() - start) / 1e9;
  const clicked = process.hrtime.bigint();
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  const saved = await download.path();
  const downloaded = Number(process.hrtime.bigint() - clicked) / 1e9;
  const report = fs.readFileSync(saved);
  await close();
  return { ready, downloaded, report };
}

// Seconds from the click on a link to a ready Blob of `size` bytes (made of
// 32 MiB parts, as the page's report is) to the file complete on disk.
async function blobSeconds(browser, url, size) {
  const { page, close } = await openPage(browser, url, 1);
  await page.evaluate((bytes) => {
    const part = new Uint8Array(32 << 20);
    for (let i = 0; i < part.length; i += 1) {
      part[i] = 0x30 + (i % 10);
    }
    const parts = [];
    for (let left = bytes; left > 0; left -= part.length) {
      parts.push(new Blob([part.subarray(0, Math.min(part.length, left))]));
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob(parts, { type: 'text/plain' }));
    link.download = 'blob.txt';
    link.id = 'saved-blob';
    link.textContent = 'save';
    document.body.append(link);
  }, size);
  const clicked = process.hrtime.bigint();
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#saved-blob')]);
  const saved = await download.path();
  const seconds = Number(process.hrtime.bigint() - clicked) / 1e9;
  if (fs.statSync(saved).size !== size) {
    throw new Error('the saved Blob is short');
  }
  await close();
  return seconds;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const list = (values) => values.map((s) => s.toFixed(3)).join(' ');
const load = () => os.loadavg().map((value) => value.toFixed(1)).join(' ');

const server = await serveSite();
const browser = await launchBrowser();
try {
  const loadBefore = load();
  const native = [];
  const ready = new Map(WORKERS.map((count) => [count, []]));
  const downloads = [];
  const floors = [];
  let size = 0;
  for (let i = 0; i < runs; i += 1) {
    for (const count of WORKERS) {
      native.push(nativeSeconds());
      const run = await pageSeconds(browser, server.url, count);
      ready.get(count).push(run.ready);
      if (count === WORKERS[WORKERS.length - 1]) {
        downloads.push(run.downloaded);
      }
      if (i === 0 && sha256(run.report) !== sha256(fs.readFileSync(nativeOutput))) {
        throw new Error(`the downloaded report differs from the tool's (${count} workers)`);
      }
      size = run.report.length;
    }
    floors.push(await blobSeconds(browser, server.url, size));
  }
  const tool = median(native);
  console.log(`64 MiB default report (${size.toLocaleString('en')} bytes), medians of ${runs} interleaved runs:`);
  console.log(`  native tool to a file     ${tool.toFixed(3)} s   (${list(native)})`);
  for (const count of WORKERS) {
    const values = ready.get(count);
    console.log(`  page, ${count} worker${count === 1 ? ' ' : 's'}, ready    ${median(values).toFixed(3)} s   ` +
      `${(median(values) / tool).toFixed(2)}x the tool   (${list(values)})`);
  }
  console.log(`  download, ${WORKERS[WORKERS.length - 1]} workers        ${median(downloads).toFixed(3)} s   (${list(downloads)})`);
  console.log(`  ready Blob saved          ${median(floors).toFixed(3)} s   (${list(floors)})`);
  console.log(`  download / Blob saved     ${(median(downloads) / median(floors)).toFixed(2)}x (at most 1.2x wanted)`);
  // The page's workers share the cores with whatever else runs.
  console.log(`  ${os.cpus().length} cores, load average ${loadBefore} before, ${load()} after`);
} finally {
  await browser.close();
  server.stop();
}
