// Scans, away from the page, sections of the report over a range of a file's
// first bytes: reads them into the WebAssembly module's memory (or takes them
// from the workers that read them), runs the report of each section and hands
// the page its progress and, at the end, each section's size, lines and the
// starts of every 256th line; its part of the output, a Blob, goes to the
// worker that keeps the report.
'use strict';
importScripts('tovrakel.js', 'scan.js');

// A short scan of varied bytes first: the browser compiles the module's hot
// functions fully only once they have run for a while, and a long scan that
// starts in the first, quick compilation stays in it to the end.
const modulePromise = createTovrakel().then(async (module) => {
  const size = 1 << 18;
  const pointer = tovrakelScan.allocate(module, size);
  let x = 2463534242;
  for (let i = 0; i < size; i += 1) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    module.HEAPU8[pointer + i] = i % 7 === 0 ? 0x20 + ((x >>> 0) % 95) : x & 0xff;
  }
  const settings = {
    int: true, float: true, double: true, string: true, swap: false, align: 1,
    min: -10000000, max: 10000000, minstrlen: 3, smallfloat: 1e-8,
  };
  for (const swap of [false, true]) {
    tovrakelScan.report(module, pointer, size, { ...settings, swap }, 0, 0, () => false);
  }
  tovrakelScan.release(module, pointer);
  // Time for the full compilation to be done.
  await new Promise((resolve) => setTimeout(resolve, 20));
  return module;
});
// Report bytes gathered into a Blob at a time, so that the browser may keep
// them out of the worker's memory.
const BLOB_BATCH = 32 << 20;
const PROGRESS_EVERY_MS = 50;
const READ_PIECE = 16 << 20;
const SECTION_NAMES = ['int', 'float', 'double', 'string'];
const WIDTHS = [4, 4, 8, 0];

// The bytes that the last task loaded, kept for the next one on the same range.
let loaded = null;
// The Blobs of the tasks done, by task, until the page asks for them to be
// sent to the worker that keeps the report: held here, they go when the page
// ends the worker, at once, which matters when the browser's store for Blobs
// is full.
const kept = new Map();

// Whether the browser could keep the Blob: one that it could not is lost as a
// whole, and reading any byte of it fails.
async function isKept(blob) {
  if (blob.size === 0) {
    return true;
  }
  try {
    await blob.slice(blob.size - 1).arrayBuffer();
    return true;
  } catch {
    return false;
  }
}

// Reads the file's bytes from `from` up to `end` to pointer, a large piece at
// a time (quicker than the file's stream, which gives 64 KiB pieces); the
// count read.
async function readRange(module, file, pointer, from, end, onFraction) {
  let at = 0;
  while (from + at < end) {
    onFraction(at / (end - from));
    const piece = new Uint8Array(await file.slice(from + at, Math.min(end, from + at + READ_PIECE)).arrayBuffer());
    if (piece.length === 0) {
      break;
    }
    module.HEAPU8.set(piece, pointer + at);
    at += piece.length;
  }
  return at;
}

// The bytes that other workers read for a task that waits for them:
// {pointer, missing, done()}.
let awaited = null;
// Those that came before their task was ready for them.
const early = [];

function receive(module, piece) {
  if (awaited === null) {
    early.push(piece);
    return;
  }
  module.HEAPU8.set(piece.bytes, awaited.pointer + piece.from);
  awaited.missing -= piece.bytes.length;
  if (awaited.missing === 0) {
    awaited.done();
  }
}

// The pointer to the file's bytes from `from` up to `end`: read here, or,
// for a task that says so, sent by the workers that read them.
async function load(module, { file, from, end, fromPeers }, onFraction) {
  if (loaded && loaded.file === file && loaded.from === from && loaded.end === end) {
    return loaded.pointer;
  }
  if (loaded) {
    tovrakelScan.release(module, loaded.pointer);
    loaded = null;
  }
  const pointer = tovrakelScan.allocate(module, end - from);
  if (pointer === 0) {
    throw Object.assign(new Error('out of memory'), { reason: 'memory' });
  }
  if (fromPeers) {
    await new Promise((resolve) => {
      awaited = { pointer, missing: end - from, done: resolve };
      for (const piece of early.splice(0)) {
        receive(module, piece);
      }
    });
    awaited = null;
    loaded = { file, from, end, pointer };
    return pointer;
  }
  let read;
  try {
    read = await readRange(module, file, pointer, from, end, onFraction);
  } catch (error) {
    tovrakelScan.release(module, pointer);
    throw Object.assign(error, { reason: 'read' });
  }
  if (read !== end - from) {
    tovrakelScan.release(module, pointer);
    throw Object.assign(new Error('the file changed while it was read'), { reason: 'read' });
  }
  loaded = { file, from, end, pointer };
  return pointer;
}

// One section of the task: its part of the output, {section, blob, size,
// lines, marks}. A numeric section reads its values up to `to` only: a value
// at `to` or later is another task's. A range that starts late gives lines
// without the section's header.
function runSection(module, pointer, task, section, onFraction) {
  const settings = { ...task.settings, int: false, float: false, double: false, string: false };
  settings[SECTION_NAMES[section]] = true;
  const n = task.to === task.n ? task.n : Math.min(task.n, task.to + WIDTHS[section]);
  const blobs = [];
  let batch = [];
  let batchBytes = 0;
  let size = 0;
  let lines = 0;
  const marks = [];
  let lastPost = 0;
  const span = Math.max(1, task.to - task.from);
  const status = tovrakelScan.report(module, pointer, n - task.from, settings, 0, 0,
    (bytes, _, lineEnds, chunkMarks, lastOffset) => {
      lines = lineEnds;
      size += bytes.length;
      batch.push(bytes);
      batchBytes += bytes.length;
      if (batchBytes >= BLOB_BATCH) {
        blobs.push(new Blob(batch));
        batch = [];
        batchBytes = 0;
      }
      for (const mark of chunkMarks) {
        marks.push(mark);
      }
      const now = performance.now();
      if (now - lastPost >= PROGRESS_EVERY_MS && lastOffset >= 0) {
        lastPost = now;
        onFraction(Math.min(1, (lastOffset - task.from) / span));
      }
      return false;
    }, task.from);
  if (status !== 0) {
    throw Object.assign(new Error('out of memory'), { reason: 'memory' });
  }
  blobs.push(new Blob(batch));
  return { section, from: task.from, blob: new Blob(blobs), size, lines, marks: Float64Array.from(marks) };
}

// The share of a task's progress that its read makes up.
const READ_SHARE = 0.1;

async function runTask(task) {
  const module = await modulePromise;
  const progress = (fraction) => postMessage({ type: 'progress', id: task.id, fraction });
  const pointer = await load(module, task, (fraction) => progress(READ_SHARE * fraction));
  if (task.share) {
    const bytes = module.HEAPU8.slice(pointer, pointer + (task.to - task.from));
    postMessage({ type: 'bytes', from: task.from, bytes }, [bytes.buffer]);
  }
  const parts = [];
  task.sections.forEach((section, i) => {
    parts.push(runSection(module, pointer, task, section, (fraction) => {
      progress(READ_SHARE + (1 - READ_SHARE) * ((i + fraction) / task.sections.length));
    }));
  });
  for (const part of parts) {
    if (!(await isKept(part.blob))) {
      throw Object.assign(new Error('the browser could not keep the report'), {
        reason: 'storage', size: parts.reduce((sum, each) => sum + each.size, 0),
      });
    }
  }
  kept.set(task.id, parts.map((part) => part.blob));
  // The Blobs go to the worker that keeps the report once every task is done.
  return { parts: parts.map(({ blob, ...rest }) => rest) };
}

onmessage = (event) => {
  const task = event.data;
  if (task.type === 'bytes') {
    modulePromise.then((module) => receive(module, task));
    return;
  }
  if (task.type === 'send') {
    event.ports[0].postMessage({ blobs: [...kept] });
    kept.clear();
    return;
  }
  if (task.type === 'release') {
    modulePromise.then((module) => {
      if (loaded) {
        tovrakelScan.release(module, loaded.pointer);
        loaded = null;
      }
    });
    return;
  }
  runTask(task).then(
    (result) => postMessage({ type: 'done', id: task.id, ...result }),
    (error) => postMessage({
      type: 'failed', id: task.id, reason: error.reason || 'internal', message: String(error.message),
      size: error.size || 0,
    }));
};
