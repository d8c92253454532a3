// The scan of one file, away from the page: reads the file's first bytes into
// the WebAssembly module's memory, runs the report and hands the page its
// progress and, at the end, the whole output as a Blob with what the page
// needs to show it a page at a time.
'use strict';
importScripts('tovrakel.js', 'scan.js');

const modulePromise = createTovrakel();
// Report bytes that are gathered into a Blob at a time, so that the browser
// may keep them out of the worker's memory.
const BLOB_BATCH = 32 << 20;
const PROGRESS_EVERY_MS = 50;

async function readInto(module, file, pointer, n) {
  const reader = file.slice(0, n).stream().getReader();
  let at = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done || at >= n) {
      break;
    }
    const piece = value.subarray(0, Math.min(value.length, n - at));
    module.HEAPU8.set(piece, pointer + at);
    at += piece.length;
    postMessage({ type: 'progress', phase: 'read', fraction: at / n });
  }
  return at;
}

function sectionCounts(starts, ends) {
  return starts.map((start, section) => (start === null ? null : ends[section] - start - 2));
}

async function scan({ file, name, settings, n }) {
  const module = await modulePromise;
  const pointer = tovrakelScan.allocate(module, n);
  if (pointer === 0) {
    postMessage({ type: 'failed', reason: 'memory', n });
    return;
  }
  const started = performance.now();
  let read;
  try {
    read = await readInto(module, file, pointer, n);
  } catch (error) {
    tovrakelScan.release(module, pointer);
    postMessage({ type: 'failed', reason: 'read', message: String(error && error.message) });
    return;
  }
  if (read === 0) {
    tovrakelScan.release(module, pointer);
    postMessage({ type: 'output', text: 'No data read!\n\n' });
    return;
  }
  const header = new TextEncoder().encode(`\nProcessing ${name}:\n`);
  const headerLines = header.reduce((count, byte) => count + (byte === 10 ? 1 : 0), 0);
  const selected = [settings.int, settings.float, settings.double, settings.string];
  const order = selected.flatMap((on, section) => (on ? [section] : []));
  const starts = [null, null, null, null];
  const ends = [0, 0, 0, 0];
  let blobs = [header];
  let batch = [];
  let batchBytes = 0;
  const marks = [];
  let lastPost = 0;
  let lines = headerLines;
  const status = tovrakelScan.report(module, pointer, read, settings, header.length, headerLines,
    (bytes, section, lineEnds, chunkMarks, lastOffset) => {
      if (starts[section] === null) {
        starts[section] = lines;
      }
      lines = lineEnds;
      ends[section] = lineEnds;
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
      if (now - lastPost >= PROGRESS_EVERY_MS) {
        lastPost = now;
        const within = lastOffset >= 0 ? Math.min(lastOffset / read, 1) : 0;
        postMessage({
          type: 'progress', phase: 'scan',
          fraction: (order.indexOf(section) + within) / order.length,
          counts: sectionCounts(starts, ends),
        });
      }
      return false;
    });
  tovrakelScan.release(module, pointer);
  if (status !== 0) {
    postMessage({ type: 'failed', reason: 'memory', n });
    return;
  }
  blobs.push(new Blob(batch));
  const blob = new Blob(blobs, { type: 'text/plain' });
  postMessage({
    type: 'report', blob, lines, marks: Float64Array.from(marks), read,
    counts: sectionCounts(starts, ends), starts, elapsed: performance.now() - started,
  });
}

onmessage = (event) => {
  if (event.data.type === 'scan') {
    scan(event.data).catch((error) => {
      postMessage({ type: 'failed', reason: 'internal', message: String(error && error.message) });
    });
  }
};
