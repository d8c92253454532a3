// The page in headless Chromium, served from 127.0.0.1: its downloaded
// reports against the tool's output, the hex view, a large scan with its
// progress and Cancel, the messages, narrow screens and a screenshot.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  launchBrowser, launchProfile, runTool, SAMPLE, seededBytes, serveSite, sha256, storedNames, TOOL,
  WORK, workFile,
} from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await serveSite();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.stop();
});

// A fresh page, in a private window of its own or in the `profile` given;
// `problems` collects what it logs as errors. Without the File System Access
// API unless `keepPicker`, so that a download is an ordinary one.
async function openPage({ keepPicker = false, viewport, cores, own = browser, profile } = {}) {
  const context = profile ?? await own.newContext({ acceptDownloads: true, viewport });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(`console: ${message.text()}`);
    }
  });
  if (!keepPicker) {
    await page.addInitScript(() => { delete window.showSaveFilePicker; });
  }
  if (cores) {
    await page.addInitScript((count) => {
      Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => count });
    }, cores);
  }
  await page.goto(server.url);
  return { page, problems, close: () => (profile ? page.close() : context.close()) };
}

const runsEnded = (page) => page.$eval('#report', (report) => Number(report.dataset.runs || 0));

// Does `action`, then waits for the run that it starts to end.
async function afterRun(page, action) {
  const before = await runsEnded(page);
  await action();
  await page.waitForFunction((count) => {
    const report = document.getElementById('report');
    return Number(report.dataset.runs || 0) > count && report.getAttribute('aria-busy') === 'false';
  }, before, { timeout: 120000 });
}

async function downloadReport(page) {
  if (await page.isDisabled('#download')) {
    throw new Error(`no report to download: ${await page.textContent('#message')}`);
  }
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  return fs.readFileSync(await download.path());
}

// Sets the form: a boolean checks or clears a box, a text fills a field.
async function setForm(page, values) {
  for (const [name, value] of Object.entries(values)) {
    const control = page.locator(`#settings [name="${name}"]`);
    if (typeof value === 'boolean') {
      await control.setChecked(value);
    } else {
      await control.fill(value);
    }
  }
}

// What the page's command line prints, run in a shell with the tool on PATH.
function runShownCommand(command, cwd) {
  return execFileSync('bash', ['-c', command], {
    cwd, env: { ...process.env, PATH: `${path.dirname(TOOL)}:${process.env.PATH}` },
    maxBuffer: 1 << 30,
  });
}

test('the sample file, then changed settings, give the tool\'s report', async () => {
  const { page, problems, close } = await openPage();
  await afterRun(page, () => page.setInputFiles('#file', SAMPLE));
  assert.equal(await page.textContent('#command'), 'tovrakel sample.bin');
  const sampleDir = path.dirname(SAMPLE);
  assert.ok((await downloadReport(page)).equals(runTool(['sample.bin'], sampleDir).output));
  assert.match(await page.textContent('#counts'), /INT: 18.*FLOAT: 7.*DOUBLE: 3.*STRINGS: 3/);

  const cases = [
    { form: { swap: true, align: '4' }, args: ['-swap', '-align', '4'] },
    { form: { swap: false, align: '1', string: true, minstrlen: '8' }, args: ['-string', '-minstrlen', '8'] },
    { form: { string: false, minstrlen: '3', min: '100', max: '5000' }, args: ['-min', '100', '-max', '5000'] },
    // Texts read as the tool reads them.
    {
      form: { min: ' +12abc', max: '4294967297000', int: true, smallfloat: '2.5e-3x' },
      args: ['-int', '-min', '12', '-max', '1000', '-smallfloat', '0.0025'],
      used: { min: '12', max: '1000', smallfloat: '0.0025' },
    },
  ];
  for (const { form, args, used } of cases) {
    await afterRun(page, () => setForm(page, form));
    const expected = runTool([...args, 'sample.bin'], sampleDir).output;
    assert.ok((await downloadReport(page)).equals(expected), `the report with ${args.join(' ')}`);
    const command = await page.textContent('#command');
    assert.equal(command, ['tovrakel', ...args, 'sample.bin'].join(' '));
    assert.ok(runShownCommand(command, sampleDir).equals(expected));
    for (const [name, value] of Object.entries(used ?? {})) {
      assert.equal(await page.textContent(`#${name}-used`), `value used: ${value}`);
    }
  }
  assert.deepEqual(problems, []);
  await close();
});

test('a dropped file is scanned as a chosen one', async () => {
  const { page, problems, close } = await openPage();
  await afterRun(page, () => page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'sample.bin'));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  }, [...fs.readFileSync(SAMPLE)]));
  assert.ok((await downloadReport(page)).equals(runTool(['sample.bin'], path.dirname(SAMPLE)).output));
  assert.deepEqual(problems, []);
  await close();
});

test('a long text run is shown cut short, and its find whole', async () => {
  // The last byte read is never looked at: two bytes close the run.
  const bytes = Buffer.concat([Buffer.alloc(10000, 'A'), Buffer.from([0, 0])]);
  const file = workFile('long-run.bin', bytes);
  const { page, problems, close } = await openPage();
  await setForm(page, { string: true, whole: true });
  await afterRun(page, () => page.setInputFiles('#file', file));
  const line = page.locator('.line[data-section="STRINGS"]');
  assert.equal(await line.textContent(), `0000: ${'A'.repeat(4096 - 6)} …`);
  assert.equal(await line.getAttribute('data-length'), '10000');
  assert.ok((await downloadReport(page)).equals(runTool(['-string', '-length', '10002', 'long-run.bin']).output));
  assert.deepEqual(problems, []);
  await close();
});

test('a line shows its bytes, marked, and their values', async () => {
  const { page, problems, close } = await openPage({ viewport: { width: 900, height: 800 } });
  await afterRun(page, () => page.setInputFiles('#file', SAMPLE));
  const bytes = fs.readFileSync(SAMPLE);
  const hex = (from, to) => [...bytes.subarray(from, to)].map((b) => b.toString(16).padStart(2, '0')).join(' ');

  await page.click('.line[data-section="INT"][data-offset="8"]');
  await page.waitForSelector('#hex:not([hidden]) mark');
  const marks = await page.$$eval('#hex-rows mark', (list) => list.map((mark) => mark.textContent));
  assert.equal(marks[0], hex(8, 12));
  assert.equal(marks[1], '....'.slice(0, 4));
  const values = await page.$$eval('#hex-values tbody tr', (rows) => rows.map((row) =>
    [...row.cells].map((cell) => cell.textContent)));
  assert.deepEqual(values[0], ['int32', String(bytes.readInt32LE(8)), String(bytes.readInt32BE(8))]);
  assert.equal(values[1][0], 'float32');
  assert.equal(Math.fround(Number(values[1][1])), bytes.readFloatLE(8));
  assert.equal(Math.fround(Number(values[1][2])), bytes.readFloatBE(8));
  assert.deepEqual(values[2], ['float64', String(bytes.readDoubleLE(8)), String(bytes.readDoubleBE(8))]);

  // A text run by keyboard: the whole run is marked.
  const line = await page.$eval('.line[data-section="STRINGS"]', (element) => ({
    line: Number(element.dataset.line), offset: Number(element.dataset.offset),
    length: Number(element.dataset.length),
  }));
  await page.focus('#lines');
  await page.keyboard.press('Home');
  for (let i = 0; i < line.line; i += 1) {
    await page.keyboard.press('ArrowDown');
  }
  await page.keyboard.press('Enter');
  await page.waitForFunction((title) => document.getElementById('hex-title').textContent.includes(title),
    `0x${line.offset.toString(16)} `);
  const runMarks = await page.$$eval('#hex-rows mark', (list) => list.map((mark) => mark.textContent));
  assert.equal(runMarks.filter((_, i) => i % 2 === 0).join(' ').replaceAll(/\s+/g, ' '),
    hex(line.offset, line.offset + line.length).replaceAll(/\s+/g, ' '));
  assert.equal(runMarks.filter((_, i) => i % 2 === 1).join(''),
    bytes.subarray(line.offset, line.offset + line.length).toString('latin1'));

  fs.writeFileSync(path.join(WORK, 'web-page.png'), await page.screenshot({ fullPage: true }));
  assert.deepEqual(problems, []);
  await close();
});

test('a 64 MiB scan shows progress, stays responsive, cancels, and then matches the tool', async () => {
  const file = workFile('random-64m.bin', seededBytes(64 << 20, 64));
  // As on a machine with two cores, where the scan takes long enough to look at.
  const { page, problems, close } = await openPage({ cores: 2 });
  await setForm(page, { whole: true });
  const before = await runsEnded(page);
  await page.setInputFiles('#file', file);
  await page.waitForSelector('#report[aria-busy="true"]', { state: 'attached' });
  // The page answers during the scan: the keyboard moves the focus, and a
  // round trip to the page takes a moment.
  const progress = [];
  const latencies = [];
  const moved = () => new Set(progress.filter((value) => value > 0 && value < 1)).size >= 2;
  while (!moved() && progress.length < 100) {
    const start = Date.now();
    progress.push(await page.$eval('#progress', (bar) => bar.value));
    latencies.push(Date.now() - start);
    await page.waitForTimeout(20);
  }
  await page.focus('#copy');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'minstrlen');
  assert.equal(await page.getAttribute('#report', 'aria-busy'), 'true', 'the scan took long enough to look at');
  assert.ok(Math.max(...latencies) < 250, `round trips of ${latencies} ms`);
  assert.ok(moved(), `progress ${progress}`);
  assert.deepEqual(progress, [...progress].sort((a, b) => a - b), 'the bar only moves on');

  await page.click('#cancel');
  assert.equal(await page.getAttribute('#report', 'aria-busy'), 'false');
  assert.equal(await page.textContent('#status'), 'Stopped.');
  const stopped = await page.$eval('#progress', (bar) => bar.value);
  await page.waitForTimeout(500);
  assert.equal(await page.$eval('#progress', (bar) => bar.value), stopped);
  assert.ok(stopped < 1);
  assert.equal(await page.isDisabled('#download'), true);
  assert.equal(await runsEnded(page), before + 1);

  // Run again to the end: the report of all 64 MiB is the tool's.
  await afterRun(page, () => setForm(page, { whole: false }).then(() => setForm(page, { whole: true })));
  const expected = runTool(['-length', String(64 << 20), 'random-64m.bin']).output;
  assert.equal(await page.textContent('#command'), `tovrakel -length ${64 << 20} random-64m.bin`);
  const report = await downloadReport(page);
  assert.equal(report.length, expected.length);
  assert.equal(sha256(report), sha256(expected));
  await page.click('#last');
  assert.ok(await page.locator('.line').count() > 0);
  assert.deepEqual(problems, []);
  await close();
});

test('a scan cut into ranges for several workers gives the tool\'s report at every step', async () => {
  const size = 24 << 20;
  const file = workFile('random-24m.bin', seededBytes(size, 24));
  const { page, problems, close } = await openPage();
  await setForm(page, { whole: true });
  await afterRun(page, () => page.setInputFiles('#file', file));
  const cases = [
    { form: { swap: true, align: '3', min: '-1000', max: '1000' }, args: ['-swap', '-align', '3', '-min', '-1000', '-max', '1000'] },
    { form: { swap: false, align: '0', double: true, smallfloat: '-1' }, args: ['-double', '-align', '0', '-min', '-1000', '-max', '1000', '-smallfloat', '-1'] },
    { form: { align: '-1', double: false }, args: ['-align', '-1', '-min', '-1000', '-max', '1000', '-smallfloat', '-1'] },
    { form: { align: '4194305', min: '-10000000', max: '10000000', smallfloat: '1e-8', int: true, float: true }, args: ['-int', '-float', '-align', '4194305'] },
  ];
  for (const { form, args } of cases) {
    await afterRun(page, () => setForm(page, form));
    const expected = runTool([...args, '-length', String(size), 'random-24m.bin']).output;
    const report = await downloadReport(page);
    assert.equal(sha256(report), sha256(expected), args.join(' '));
    assert.equal(sha256(runShownCommand(await page.textContent('#command'), WORK)), sha256(expected));
  }
  assert.deepEqual(problems, []);
  await close();
});

test('in an ordinary profile the report is kept in files, each scan\'s removed after it', async () => {
  const size = 24 << 20;
  const file = workFile('random-24m-files.bin', seededBytes(size, 25));
  const profile = await launchProfile('page-profile');
  const folders = async (page) => (await storedNames(page)).filter((name) => name.startsWith('report-'));
  // Until another page's ends (polled, as the workers close their files).
  const foldersSettle = async (page, wanted) => {
    for (let i = 0; i < 50 && (await folders(page)).length !== wanted; i += 1) {
      await page.waitForTimeout(100);
    }
    return folders(page);
  };
  try {
    // A folder left by a page that could not remove it: the next page does.
    const first = await openPage({ profile });
    await first.page.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      const dir = await root.getDirectoryHandle('report-left', { create: true });
      await dir.getFileHandle('0-0', { create: true });
    });
    await first.close();

    const { page, problems, close } = await openPage({ profile, cores: 6 });
    await setForm(page, { whole: true });
    await afterRun(page, () => page.setInputFiles('#file', file));
    const [scanned] = await folders(page);
    assert.deepEqual(await folders(page), [scanned]);
    assert.notEqual(scanned, 'report-left');
    const cases = [
      { form: {}, args: [] },
      { form: { swap: true, align: '3', min: '-1000', max: '1000' }, args: ['-swap', '-align', '3', '-min', '-1000', '-max', '1000'] },
    ];
    let previous = null;
    for (const { form, args } of cases) {
      await afterRun(page, () => setForm(page, { ...form, whole: false }).then(() => setForm(page, { whole: true })));
      const now = await foldersSettle(page, 1);
      assert.equal(now.length, 1, `one folder, that of the last scan: ${now}`);
      assert.notEqual(now[0], previous);
      previous = now[0];
      const expected = runTool([...args, '-length', String(size), path.basename(file)]).output;
      assert.equal(sha256(await downloadReport(page)), sha256(expected), args.join(' '));
    }

    // Another page's sweep leaves this page's report alone.
    const other = await openPage({ profile });
    await other.page.waitForFunction(() => document.getElementById('min').value !== '');
    await other.page.waitForTimeout(300);
    assert.deepEqual(await folders(other.page), [previous]);
    await other.close();
    assert.equal(sha256(await downloadReport(page)), sha256(runTool(['-swap', '-align', '3', '-min',
      '-1000', '-max', '1000', '-length', String(size), path.basename(file)]).output));

    // Stopped mid-scan, nothing is left.
    await setForm(page, { align: '1', min: '-10000000', max: '10000000' });
    await page.waitForSelector('#report[aria-busy="true"]', { state: 'attached' });
    await page.click('#cancel');
    assert.equal(await page.textContent('#status'), 'Stopped.');
    assert.deepEqual(await foldersSettle(page, 0), []);
    assert.deepEqual(problems, []);
    await close();
  } finally {
    await profile.close();
  }
});

test('scans in a row, each on a fresh page, never wait on a worker that stopped answering', async () => {
  // Chromium's stream of the file stalled now and then in the first scan of
  // a page of 4 workers, a few in a hundred; the page's watchdog then scans
  // again, saying so.
  const file = workFile('random-64m-row.bin', seededBytes(64 << 20, 65));
  const expected = sha256(runTool(['-length', String(64 << 20), path.basename(file)]).output);
  for (let round = 0; round < 30; round += 1) {
    const { page, problems, close } = await openPage({ cores: 4 });
    await page.evaluate(() => {
      window.statusTexts = [];
      const status = document.getElementById('status');
      new MutationObserver(() => window.statusTexts.push(status.textContent))
        .observe(status, { childList: true, characterData: true, subtree: true });
    });
    await setForm(page, { whole: true });
    await afterRun(page, () => page.setInputFiles('#file', file));
    const again = (await page.evaluate(() => window.statusTexts)).filter((text) => / again: /.test(text));
    assert.deepEqual(again, [], `round ${round}`);
    if (round === 0) {
      assert.equal(sha256(await downloadReport(page)), expected);
    }
    assert.deepEqual(problems, []);
    await close();
  }
});

test('an empty file, a zero and a negative length give the tool\'s messages', async () => {
  const empty = workFile('empty.bin', new Uint8Array(0));
  const { page, problems, close } = await openPage();
  await afterRun(page, () => page.setInputFiles('#file', empty));
  assert.equal(await page.textContent('#message'), 'No data read!');
  assert.equal((await downloadReport(page)).toString(), 'No data read!\n\n');
  await afterRun(page, () => page.setInputFiles('#file', SAMPLE));
  await afterRun(page, () => setForm(page, { length: '-5' }));
  assert.equal(await page.textContent('#message'), 'Could not allocate buffers!');
  assert.ok((await downloadReport(page)).equals(runTool(['-length', '-5', 'sample.bin'], path.dirname(SAMPLE)).output));
  await afterRun(page, () => setForm(page, { length: 'zero' }));
  assert.equal(await page.textContent('#length-used'), 'value used: 0');
  assert.equal(await page.textContent('#message'), 'No data read!');
  assert.deepEqual(problems, []);
  await close();
});

// The page is usable again: nothing busy, Cancel off, every setting and the
// file's choice on.
async function assertUsable(page) {
  assert.equal(await page.getAttribute('#report', 'aria-busy'), 'false');
  assert.equal(await page.isDisabled('#cancel'), true);
  const off = await page.$$eval('#settings input', (inputs) => inputs
    .filter((input) => input.disabled && input.name !== 'length').map((input) => input.name));
  assert.deepEqual(off, []);
}

test('a file that can no longer be read gives a message, and the page goes on', async () => {
  const cases = [
    { name: 'vanishing.bin', spoil: (file) => fs.unlinkSync(file) },
    // The browser reads a chosen file only as it was when chosen.
    {
      name: 'changing.bin',
      spoil: (file) => {
        fs.writeFileSync(file, seededBytes(4096, 8));
        fs.utimesSync(file, new Date(), new Date(Date.now() + 5000));
      },
    },
  ];
  const { page, problems, close } = await openPage();
  for (const { name, spoil } of cases) {
    const file = workFile(name, seededBytes(4096, 7));
    await afterRun(page, () => page.setInputFiles('#file', file));
    spoil(file);
    await afterRun(page, () => setForm(page, { int: true }));
    assert.match(await page.textContent('#message'),
      new RegExp(`^${name.replace('.', '\\.')} could not be read \\(.+\\)\\. Choose it again\\.$`));
    assert.equal(await page.isDisabled('#download'), true);
    await assertUsable(page);
    await afterRun(page, () => page.setInputFiles('#file', SAMPLE));
    assert.ok((await downloadReport(page)).equals(runTool(['-int', 'sample.bin'], path.dirname(SAMPLE)).output));
    await setForm(page, { int: false });
  }
  assert.deepEqual(problems, []);
  await close();
});

// 64 MiB of random bytes read at every offset as byte-swapped INT and DOUBLE
// with no lower bound for reals: a report of 633 MB, more than Chromium keeps
// of Blobs in memory (500 MiB). The page gives the report (scanning once more
// when the browser had no room on disk yet) or says that it is too large, and
// goes on either way.
test('a first scan with a report of 633 MB ends usable, with the report or saying it is too large', async () => {
  const size = 64 << 20;
  const name = 'large-report.bin';
  const file = workFile(name, seededBytes(size, 633));
  const args = ['-int', '-double', '-swap', '-align', '0', '-length', String(size), '-smallfloat', '0'];
  const expected = runTool([...args, name]).output;
  // A browser of its own: the Blobs of a report this large fill the store of
  // the browser that holds them, for whatever page comes next.
  const own = await launchBrowser();
  const { page, problems, close } = await openPage({ own });
  await setForm(page, { int: true, double: true, swap: true, align: '0', length: String(size), smallfloat: '0' });
  // The first scan, then the same again (the browser may have made room on
  // disk by then): each gives the report or says that it is too large.
  const scans = [() => page.setInputFiles('#file', file), () => setForm(page, { smallfloat: '0.0' })];
  for (const [k, scan] of scans.entries()) {
    const started = Date.now();
    await afterRun(page, scan);
    const settled = Date.now() - started;
    await assertUsable(page);
    assert.equal(await page.textContent('#command'), ['tovrakel', ...args, name].join(' '));
    if (await page.isDisabled('#download')) {
      const message = await page.textContent('#message');
      const match = /^The report of (.+) is too large for this browser: it ran out of room to keep it for the download at ([\d,]+) bytes\. Choose a smaller length, fewer sections or a narrower range of values\.$/.exec(message);
      assert.ok(match, message);
      assert.equal(match[1], name);
      const made = Number(match[2].replaceAll(',', ''));
      assert.ok(made > 0 && made <= expected.length, `${made} bytes of ${expected.length}`);
      assert.equal(await page.locator('.line').count(), 0);
      console.log(`# 633 MB report, scan ${k + 1}: said too large ${settled} ms after it started`);
    } else {
      const clicked = Date.now();
      const report = await downloadReport(page);
      const saved = Date.now() - clicked;
      assert.equal(report.length, expected.length);
      assert.equal(sha256(report), sha256(expected));
      console.log(`# 633 MB report, scan ${k + 1}: ready ${settled} ms after it started, downloaded in ${saved} ms`);
    }
  }
  // The page goes on, and lets go of each report for the next: reports of
  // 395 and 237 MB, which the store holds in memory one at a time but not
  // both, are each kept.
  for (const length of [40 << 20, 24 << 20]) {
    await afterRun(page, () => setForm(page, { length: String(length) }));
    assert.equal(await page.textContent('#message'), '', `-length ${length}`);
    assert.equal(await page.isDisabled('#download'), false);
  }
  // A smaller length gives the tool's report.
  await afterRun(page, () => setForm(page, { length: String(1 << 20) }));
  assert.equal(await page.textContent('#message'), '');
  const small = runTool([...args.slice(0, 5), '-length', String(1 << 20), '-smallfloat', '0', name]).output;
  assert.equal(sha256(await downloadReport(page)), sha256(small));
  assert.equal(sha256(runShownCommand(await page.textContent('#command'), WORK)), sha256(small));
  assert.deepEqual(problems, []);
  await close();
  await own.close();
});

test('the command line names any file as a shell user types it, and gives the page\'s report', async () => {
  const dir = path.join(WORK, 'names');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir);
  const cases = [
    ['plain.bin', 'plain.bin'],
    ['-int', './-int'],
    ['-', './-'],
    ['-x y', "'./-x y'"],
    ['a b', "'a b'"],
    ["it's", "'it'\\''s'"],
    ['$HOME', "'$HOME'"],
    ['~root', "'~root'"],
    ['*.bin', "'*.bin'"],
    ['a;b&c|d>e', "'a;b&c|d>e'"],
    ['back\\slash "q" `x`', "'back\\slash \"q\" `x`'"],
    ['été.bin', "'été.bin'"],
  ];
  const sample = fs.readFileSync(SAMPLE);
  const { page, problems, close } = await openPage();
  await setForm(page, { int: true });
  for (const [name, word] of cases) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, sample);
    await afterRun(page, () => page.setInputFiles('#file', file));
    const command = await page.textContent('#command');
    assert.equal(command, `tovrakel -int ${word}`, name);
    const shown = execFileSync('/bin/sh', ['-c', command], {
      cwd: dir, env: { ...process.env, PATH: `${path.dirname(TOOL)}:${process.env.PATH}`, HOME: '/nonexistent' },
    });
    assert.ok((await downloadReport(page)).equals(shown), `the report of ${name}`);
    assert.ok(shown.includes(`Processing ${name.startsWith('-') ? './' : ''}${name}:`));
  }
  assert.deepEqual(problems, []);
  await close();
});

test('no pager without pages to turn, and disabled controls look disabled', async () => {
  const { page, problems, close } = await openPage({ viewport: { width: 900, height: 700 } });
  assert.equal(await page.isVisible('.pager'), false, 'before any file');
  const empty = workFile('empty.bin', new Uint8Array(0));
  await afterRun(page, () => page.setInputFiles('#file', empty));
  assert.equal(await page.isVisible('.pager'), false, 'for a report of no finds');
  assert.equal(await page.isVisible('text=/of 0/'), false);
  await afterRun(page, () => page.setInputFiles('#file', SAMPLE));
  assert.equal(await page.isVisible('.pager'), false, 'for a report of one page');
  const file = workFile('pages.bin', seededBytes(1 << 20, 5));
  await afterRun(page, () => page.setInputFiles('#file', file));
  assert.equal(await page.isVisible('.pager'), true);
  assert.match(await page.textContent('#pages'), /^of [\d,]+$/);
  // First and Previous are off on the first page, Next and Last on: they differ.
  const look = (selector) => page.$eval(selector, (element) => {
    const style = getComputedStyle(element);
    return { color: style.color, background: style.backgroundColor, border: style.borderStyle, opacity: style.opacity };
  });
  assert.equal(await page.isDisabled('#first'), true);
  assert.equal(await page.isDisabled('#next'), false);
  const off = await look('#first');
  const on = await look('#next');
  for (const property of ['color', 'background', 'border', 'opacity']) {
    assert.notEqual(off[property], on[property], property);
  }
  assert.deepEqual(await look('#cancel'), off);
  fs.writeFileSync(path.join(WORK, 'disabled-controls.png'), await page.screenshot({ fullPage: true }));
  assert.deepEqual(problems, []);
  await close();
});

test('with the File System Access API the report is streamed into the chosen file', async () => {
  const { page, problems, close } = await openPage({ keepPicker: true });
  await page.evaluate(() => {
    window.savedParts = [];
    window.showSaveFilePicker = async (options) => {
      window.suggestedName = options.suggestedName;
      return {
        createWritable: async () => new WritableStream({
          write(chunk) { window.savedParts.push(Array.from(new Uint8Array(chunk))); },
        }),
      };
    };
  });
  await afterRun(page, () => page.setInputFiles('#file', SAMPLE));
  await page.click('#download');
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Saved'));
  const saved = Buffer.from((await page.evaluate(() => window.savedParts)).flat());
  assert.ok(saved.equals(runTool(['sample.bin'], path.dirname(SAMPLE)).output));
  assert.equal(await page.evaluate(() => window.suggestedName), 'sample.bin.txt');

  // A file that fails as it is written: the page says so, and goes on.
  await page.evaluate(() => {
    window.showSaveFilePicker = async () => ({
      createWritable: async () => new WritableStream({
        write() { throw new Error('no space left on the disk'); },
      }),
    });
  });
  await page.click('#download');
  await page.waitForFunction(() => document.getElementById('message').textContent !== '');
  assert.equal(await page.textContent('#message'), 'The report could not be saved (no space left on the disk).');
  await assertUsable(page);
  assert.equal(await page.isDisabled('#download'), false);
  assert.deepEqual(problems, []);
  await close();
});

test('at 320 px and in the dark nothing but the hex rows is wider than the screen', async () => {
  const { page, problems, close } = await openPage({ viewport: { width: 320, height: 640 } });
  const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const light = await background();
  await page.emulateMedia({ colorScheme: 'dark' });
  assert.notEqual(await background(), light, 'the colours follow the system\'s dark setting');
  await afterRun(page, () => page.setInputFiles('#file', SAMPLE));
  await page.click('.line.find');
  await page.waitForSelector('#hex:not([hidden])');
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 320);
  // Every control has a name for assistive technology.
  const unlabelled = await page.$$eval('input, button', (controls) => controls
    .filter((control) => control.labels?.length === 0 && !control.getAttribute('aria-label') &&
      !control.textContent.trim())
    .map((control) => control.id || control.name));
  assert.deepEqual(unlabelled, []);
  assert.deepEqual(problems, []);
  await close();
});
