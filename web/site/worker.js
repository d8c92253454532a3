// Scans, away from the page, ranges of the chosen file: reads each range's
// bytes (and past its end as far as its finds need) through File.slice, a
// piece at a time, into the WebAssembly module's text scanner, and hands the
// page its progress and, at the end, each section's size, lines and the
// starts of every 256th line. The sections' texts go, as the scan goes, into
// files of the origin's private storage (one a section, for all the tasks of
// this worker) or into Blobs; at the end their Blobs (slices of the files)
// go to the worker that keeps the report.
'use strict';
importScripts('tovrakel.js', 'scan.js');

// The bytes read at a time: the next piece is read while one is scanned. The
// renderer's memory during a scan grows with it, in every worker: by about
// 50 MiB a worker with 4 MiB pieces, 18 MiB with 1 MiB ones (measured).
const READ_PIECE = 1 << 20;
// Report bytes gathered into a Blob at a time, so that the browser may keep
// them out of the worker's memory, storing each while the scan goes on.
const BLOB_BATCH = 4 << 20;
const PROGRESS_EVERY_MS = 50;
// A read of the file that has not ended after this long is tried again, on
// a new stream: one takes a few milliseconds, seconds on a loaded machine.
const READ_STALLED_MS = 3000;

// A short scan of varied bytes first: the browser compiles the module's hot
// functions fully only once they have run for a while, and a long scan that
// starts in the first, quick compilation stays in it to the end.
const modulePromise = createTovrakel().then(async (module) => {
  const size = 1 << 18;
  const bytes = new Uint8Array(size);
  let x = 2463534242;
  for (let i = 0; i < size; i += 1) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = i % 7 === 0 ? 0x20 + ((x >>> 0) % 95) : x & 0xff;
  }
  const settings = {
    int: true, float: true, double: true, string: true, swap: false, ...tovrakelScan.defaults(module),
  };
  for (const swap of [false, true]) {
    tovrakelScan.scanBytes(module, bytes, { ...settings, swap }, 0, size);
  }
  // Time for the full compilation to be done.
  await new Promise((resolve) => setTimeout(resolve, 20));
  return module;
});

// The module's buffer for the pieces read, made once.
let pieceBuffer = 0;
// The Blobs of the tasks done, by task, until the page asks for them to be
// sent to the worker that keeps the report: held here, they go when the page
// ends the worker, at once, which matters when the browser's store for Blobs
// is full.
const kept = new Map();
// This worker's files of the scan, when its text goes to files: {access
// (a FileSystemSyncAccessHandle for each section), handles, sizes (bytes
// written to each), ranges ([task, [[from, to] of each section]])}.
let files = null;

// The files `${worker}-${section}` in the folder `folder` of the origin's
// private storage, made empty.
async function openFiles(folder, worker) {
  const root = await navigator.storage.getDirectory();
  const dir = await root.getDirectoryHandle(folder, { create: true });
  const handles = await Promise.all([0, 1, 2, 3].map((section) =>
    dir.getFileHandle(`${worker}-${section}`, { create: true })));
  const access = await Promise.all(handles.map((handle) => handle.createSyncAccessHandle()));
  access.forEach((each) => each.truncate(0));
  return { access, handles, sizes: [0, 0, 0, 0], ranges: [] };
}

// Which keeps a report's text faster here, files of the origin's private
// storage or Blobs: 'files' or 'blobs'. Files are much the faster where they
// are on disk, and slower than Blobs where the browser keeps them in memory
// (a private window), or missing. Each is timed with 16 MiB, the best of
// three. The folder is `folder`, held locked while it is used and removed.
async function fasterStore(folder) {
  const size = 16 << 20;
  const bytes = new Uint8Array(size).fill(0x30);
  const best = async (once) => {
    let time = Infinity;
    for (let i = 0; i < 3; i += 1) {
      const start = performance.now();
      await once(i);
      time = Math.min(time, performance.now() - start);
    }
    return time;
  };
  let filesTime = Infinity;
  if (self.navigator.storage && navigator.storage.getDirectory && navigator.locks &&
      self.FileSystemFileHandle && FileSystemFileHandle.prototype.createSyncAccessHandle) {
    try {
      await navigator.locks.request(folder, async () => {
        const root = await navigator.storage.getDirectory();
        try {
          const dir = await root.getDirectoryHandle(folder, { create: true });
          const handle = await dir.getFileHandle('probe', { create: true });
          const access = await handle.createSyncAccessHandle();
          try {
            filesTime = await best((i) => {
              if (access.write(bytes, { at: i * size }) !== size) {
                throw new Error('short write');
              }
            });
          } finally {
            access.close();
          }
        } finally {
          await root.removeEntry(folder, { recursive: true }).catch(() => {});
        }
      });
    } catch {
      filesTime = Infinity;
    }
  }
  const blobsTime = await best(async () => {
    const blob = new Blob([bytes]);
    await blob.slice(size - 1).arrayBuffer();
  });
  return filesTime < blobsTime ? 'files' : 'blobs';
}

// The file's bytes from `from` to `to`, in order, a piece at a time:
// read(want) gives the next `want` bytes (fewer at `to`), in one of two
// buffers that are used in turn, so that the next piece can be read while
// one is scanned and no piece is left for the garbage collector (which, with
// a worker for each core, would let gigabytes of them wait); cancel() stops.
// In Chromium, now and then, the first read of a worker's stream of the file
// never ends (seen in private windows, where the report is made of Blobs,
// a few scans in a hundred): a read that has not ended after READ_STALLED_MS
// gives its stream up for a new one from its piece's start, once. The new
// stream's reads are waited for as long as they take: with the store
// for Blobs full, the browser reads the file slowly while it moves Blobs to
// disk, and the page's watchdog ends a scan that waits too long.
function fileReader(file, from, to) {
  const open = (at) => file.slice(at, to).stream().getReader({ mode: 'byob' });
  let reader = open(from);
  const buffers = [new ArrayBuffer(READ_PIECE), new ArrayBuffer(READ_PIECE)];
  let turn = 0;
  let position = from;
  // The reads of one piece follow those of the one before it.
  let chain = Promise.resolve();
  // Whether the stream has been given up once.
  let patient = false;
  // The answer to one read, or null when it did not end in time (unless
  // patient).
  const readOrStall = (view) => {
    const read = reader.read(view).catch((error) => {
      throw Object.assign(error, { reason: 'read' });
    });
    if (patient) {
      return read;
    }
    let timer = 0;
    const stalled = new Promise((resolve) => { timer = setTimeout(resolve, READ_STALLED_MS, null); });
    return Promise.race([read, stalled]).finally(() => clearTimeout(timer));
  };
  const fill = async (which, at, want) => {
    for (;;) {
      let buffer = buffers[which];
      let got = 0;
      let answer = null;
      while (got < want) {
        answer = await readOrStall(new Uint8Array(buffer, got, want - got));
        if (answer === null || answer.done) {
          break;
        }
        buffer = answer.value.buffer;
        got += answer.value.length;
      }
      if (answer !== null) {
        buffers[which] = answer.done && answer.value ? answer.value.buffer : buffer;
        if (got < want) {
          throw Object.assign(new Error('the file changed while it was read'), { reason: 'read' });
        }
        return new Uint8Array(buffers[which], 0, got);
      }
      // The stuck read holds the piece's buffer.
      reader.cancel().catch(() => {});
      reader = open(at);
      patient = true;
      buffers[which] = new ArrayBuffer(READ_PIECE);
    }
  };
  return {
    read: (want) => {
      const which = turn;
      turn = 1 - turn;
      const at = position;
      position += want;
      const promise = chain.then(() => fill(which, at, want));
      // Read ahead, it may fail after its scan did: that failure is the scan's.
      chain = promise.catch(() => {});
      return promise;
    },
    cancel: () => reader.cancel().catch(() => {}),
  };
}

// One section's text of the task: its size, line ends and marks, and its
// bytes, written to this worker's file of the section as they come, or
// gathered into Blobs. close() gives the Blob (null with files).
function sectionPart(section) {
  const part = { section, size: 0, lines: 0, marks: [] };
  const from = files ? files.sizes[section] : 0;
  const blobs = [];
  let batch = [];
  let batchBytes = 0;
  const keep = files ? (bytes) => {
    const at = files.sizes[section];
    if (files.access[section].write(bytes, { at }) !== bytes.length) {
      throw Object.assign(new Error('the file was written short'), { name: 'QuotaExceededError' });
    }
    files.sizes[section] = at + bytes.length;
  } : (bytes) => {
    batch.push(bytes.slice());
    batchBytes += bytes.length;
    if (batchBytes >= BLOB_BATCH) {
      blobs.push(new Blob(batch));
      batch = [];
      batchBytes = 0;
    }
  };
  part.add = (bytes, lineEnds, marks) => {
    keep(bytes);
    part.lines = lineEnds;
    part.size += bytes.length;
    for (const mark of marks) {
      part.marks.push(mark);
    }
  };
  part.range = () => [from, from + part.size];
  part.close = () => (files ? null : new Blob([...blobs, new Blob(batch)]));
  return part;
}

// The task {id, file, settings, start, end, n, folder, worker}: the finds at
// offsets [start, end) of the stream of the file's first n bytes. Reads on
// past end while a find there needs it, never past n. With a folder, the
// text goes to this worker's files there (`worker` names them).
async function runTask(task) {
  const module = await modulePromise;
  const { file, settings, start, end, n } = task;
  if (pieceBuffer === 0) {
    pieceBuffer = tovrakelScan.allocate(module, READ_PIECE);
  }
  if (task.folder && files === null) {
    try {
      files = await openFiles(task.folder, task.worker);
    } catch (error) {
      throw Object.assign(error, { reason: 'files' });
    }
  }
  const parts = [0, 1, 2, 3].map(sectionPart);
  // What stopped the scan from keeping its text.
  let failure = null;
  const range = pieceBuffer === 0 ? null : tovrakelScan.openRange(module, settings, start, end,
    (bytes, section, lineEnds, marks) => {
      try {
        parts[section].add(bytes, lineEnds, marks);
        return false;
      } catch (error) {
        failure = error;
        return true;
      }
    });
  if (range === null) {
    throw Object.assign(new Error('out of memory'), { reason: 'memory' });
  }
  // A scan stopped by a file that could not be written is the files' fault
  // (their quota, mostly), and a scan with Blobs may do.
  const stopped = () => (failure ? Object.assign(failure, { reason: 'files' })
    : Object.assign(new Error('out of memory'), { reason: 'memory' }));
  let lastPost = 0;
  // Past the range's end a number needs a few bytes, a run until it ends:
  // a few KiB at first, larger pieces while a run goes on.
  let beyond = 4096;
  const pieceSize = (at) => (at < end ? Math.min(n, at + READ_PIECE, end + beyond)
    : Math.min(n, at + beyond)) - at;
  let at = tovrakelScan.rangeFrom(start);
  const reader = fileReader(file, at, n);
  try {
    let next = at < n ? reader.read(pieceSize(at)) : null;
    while (next !== null) {
      const bytes = await next;
      const after = at + bytes.length;
      // Read ahead, within the range, while this piece is scanned.
      next = after < n && after < end ? reader.read(pieceSize(after)) : null;
      module.HEAPU8.set(bytes, pieceBuffer);
      if (range.feed(pieceBuffer, bytes.length) !== 0) {
        throw stopped();
      }
      at = after;
      if (next === null && at < n && tovrakelScan.needsMore(range, at, end)) {
        if (at > end) {
          beyond = Math.min(READ_PIECE, beyond * 4);
        }
        next = reader.read(pieceSize(at));
      }
      const now = performance.now();
      if (now - lastPost >= PROGRESS_EVERY_MS) {
        lastPost = now;
        postMessage({ type: 'progress', id: task.id, done: Math.max(0, Math.min(at, end) - start) });
      }
    }
    if (range.finish() !== 0) {
      throw stopped();
    }
  } finally {
    reader.cancel();
    range.close();
  }
  // Whether the browser could keep them is asked once, of every part, by
  // the worker that keeps the report: waiting for it here would hold this
  // worker back until the browser has stored them.
  if (files) {
    files.ranges.push([task.id, parts.map((part) => part.range())]);
  } else {
    kept.set(task.id, parts.map((part) => part.close()));
  }
  // The Blobs go to the worker that keeps the report once every task is done.
  return {
    parts: parts.map(({ section, size, lines, marks }) => ({
      section, size, lines, marks: Float64Array.from(marks),
    })),
  };
}

// The Blobs of the tasks done, [[task, [blob of each section]]]: with files,
// slices of them, which stay on disk. A File of the origin's private storage
// can be read while its file is not written again, so the files are closed
// first.
async function taskBlobs() {
  if (files === null) {
    const blobs = [...kept];
    kept.clear();
    return blobs;
  }
  files.access.forEach((access) => access.close());
  const whole = await Promise.all(files.handles.map((handle) => handle.getFile()));
  const blobs = files.ranges.map(([task, ranges]) =>
    [task, ranges.map(([from, to], section) => whole[section].slice(from, to))]);
  files = null;
  return blobs;
}

onmessage = (event) => {
  const task = event.data;
  if (task.type === 'send') {
    const [port] = event.ports;
    taskBlobs().then((blobs) => port.postMessage({ blobs }),
      (error) => port.postMessage({ error: String(error.message || error) }));
    return;
  }
  if (task.type === 'ready') {
    modulePromise.then(async (module) => {
      const store = task.folder === null ? 'blobs' : await fasterStore(task.folder);
      postMessage({ type: 'ready', store, defaults: tovrakelScan.defaults(module) });
    }).catch((error) => postMessage({ type: 'ready', error: String((error && error.message) || error) }));
    return;
  }
  runTask(task).then(
    (result) => postMessage({ type: 'done', id: task.id, ...result }),
    (error) => postMessage({
      type: 'failed', id: task.id, reason: error.reason || 'internal', message: String(error.message),
      size: error.size || 0,
    }));
};
