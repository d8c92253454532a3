// Scans, away from the page, one section of the report over a range of a
// file's first bytes: reads them into the WebAssembly module's memory at
// their own offsets, runs the report and hands the page its progress and, at
// the end, its part of the output as a Blob with the starts of every 256th line.
'use strict';
importScripts('tovrakel.js', 'scan.js');

const modulePromise = createTovrakel();
// Report bytes gathered into a Blob at a time, so that the browser may keep
// them out of the worker's memory.
const BLOB_BATCH = 32 << 20;
const PROGRESS_EVERY_MS = 50;
const SECTION_BITS = [1, 2, 4, 8];

// The bytes before a range that starts late: a value that the section never
// reports (INT never reports 0, FLOAT and DOUBLE never NaN), so that its
// walk passes them quickly. Lines there are left out anyway.
const FILLER = [0x00, 0xff, 0xff, 0x00];

// The bytes that the last task loaded, kept for the next one on the same range.
let loaded = null;

async function readRange(module, file, pointer, from, end) {
  const reader = file.slice(from, end).stream().getReader();
  let at = from;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      break;
    }
    const piece = value.subarray(0, Math.max(0, Math.min(value.length, end - at)));
    module.HEAPU8.set(piece, pointer + at);
    at += piece.length;
  }
  return at;
}

// The pointer to bytes 0 to end: the file's from `from` on, filler before.
async function load(module, task) {
  const { file, from, end } = task;
  const filler = from > 0 ? FILLER[task.section] : 0;
  if (loaded && loaded.file === file && loaded.from === from && loaded.end === end &&
      loaded.filler === filler) {
    return loaded.pointer;
  }
  if (loaded) {
    tovrakelScan.release(module, loaded.pointer);
    loaded = null;
  }
  const pointer = tovrakelScan.allocate(module, end);
  if (pointer === 0) {
    throw Object.assign(new Error('out of memory'), { reason: 'memory' });
  }
  module.HEAPU8.fill(filler, pointer, pointer + from);
  let read;
  try {
    read = await readRange(module, file, pointer, from, end);
  } catch (error) {
    tovrakelScan.release(module, pointer);
    throw Object.assign(error, { reason: 'read' });
  }
  if (read !== end) {
    tovrakelScan.release(module, pointer);
    throw Object.assign(new Error('the file changed while it was read'), { reason: 'read' });
  }
  loaded = { file, from, end, filler, pointer };
  return pointer;
}

async function runTask(task) {
  const module = await modulePromise;
  const pointer = await load(module, task);
  const settings = { ...task.settings, int: false, float: false, double: false, string: false };
  settings[['int', 'float', 'double', 'string'][task.section]] = true;
  const blobs = [];
  let batch = [];
  let batchBytes = 0;
  let size = 0;
  let lines = 0;
  const marks = [];
  let lastPost = 0;
  const span = Math.max(1, task.to - task.from);
  const status = tovrakelScan.report(module, pointer, task.end, settings, 0, 0,
    (bytes, section, lineEnds, chunkMarks, lastOffset) => {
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
        postMessage({ type: 'progress', id: task.id, fraction: Math.min(1, (lastOffset - task.from) / span) });
      }
      return false;
    }, task.from);
  if (status !== 0) {
    throw Object.assign(new Error('out of memory'), { reason: 'memory' });
  }
  blobs.push(new Blob(batch));
  return { blob: new Blob(blobs), size, lines, marks: Float64Array.from(marks) };
}

onmessage = (event) => {
  const task = event.data;
  runTask(task).then(
    (result) => postMessage({ type: 'done', id: task.id, ...result }),
    (error) => postMessage({
      type: 'failed', id: task.id, reason: error.reason || 'internal', message: String(error.message),
    }));
};
