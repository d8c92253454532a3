// The page's speed beside the tool's: a default report of 64 MiB of seeded
// random bytes, in headless Chromium from the start of the scan to the whole
// report downloaded, and by the native tool into a file; runs interleaved,
// medians printed with their ratio.
//   node --no-experimental-fetch speed.mjs [RUNS]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { launchBrowser, seededBytes, serveSite, sha256, TOOL, WORK, workFile } from './harness.mjs';

const SIZE = 64 << 20;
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

async function browserSeconds(browser, url) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  await page.addInitScript(() => { delete window.showSaveFilePicker; });
  await page.goto(url);
  await page.locator('#whole').check();
  const start = process.hrtime.bigint();
  await page.setInputFiles('#file', file);
  // Polled often: the default of waiting for a selector looks only every half second.
  await page.waitForFunction(() => !document.getElementById('download').disabled,
    null, { polling: 10, timeout: 120000 });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  const saved = await download.path();
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const report = fs.readFileSync(saved);
  await context.close();
  return { seconds, report };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await serveSite();
const browser = await launchBrowser();
try {
  const native = [];
  const web = [];
  for (let i = 0; i < runs; i += 1) {
    native.push(nativeSeconds());
    const { seconds, report } = await browserSeconds(browser, server.url);
    web.push(seconds);
    if (i === 0 && sha256(report) !== sha256(fs.readFileSync(nativeOutput))) {
      throw new Error('the downloaded report differs from the tool\'s');
    }
  }
  const mib = (fs.statSync(nativeOutput).size / (1 << 20)).toFixed(0);
  console.log(`64 MiB default report (${mib} MiB of output), median of ${runs}:`);
  console.log(`  native tool     ${median(native).toFixed(3)} s   (${native.map((s) => s.toFixed(3)).join(' ')})`);
  console.log(`  headless page   ${median(web).toFixed(3)} s   (${web.map((s) => s.toFixed(3)).join(' ')})`);
  console.log(`  ratio           ${(median(web) / median(native)).toFixed(2)}x (at most 3x wanted)`);
  // The page's workers share the cores with whatever else runs.
  console.log(`  ${os.cpus().length} cores, load average ${os.loadavg().map((load) => load.toFixed(1)).join(' ')}`);
} finally {
  await browser.close();
  server.stop();
}
