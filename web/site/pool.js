// The scan as tasks for a few workers at once: ranges of the file's offsets,
// each scanned for every section, put back together in the report's order.

// A range is at least this long (a range reads a little before and after
// itself), and at most this long (so that the workers finish together).
const SMALLEST_RANGE = 2 << 20;
const LARGEST_RANGE = 64 << 20;
// Ranges for each worker, so that one slowed by a range dense in finds is
// made up for by the others.
const RANGES_PER_WORKER = 2;
// A worker with a task reports at least every 50 ms while it reads and
// scans; one silent this long is stuck (seen, rarely, on a loaded machine
// with Chromium reading the file), and the scan fails rather than wait on.
const STALLED_MS = 30000;

// How many of `available` workers to use for `tasks` tasks.
export function workerCount(tasks, available) {
  return Math.max(1, Math.min(available, tasks));
}

// The tasks for the first n bytes, {start, end, n}, for `workers` workers:
// ranges of offsets in order that cover [0, n).
export function planTasks(n, workers) {
  const wanted = Math.ceil(n / LARGEST_RANGE);
  const count = Math.max(1, Math.min(Math.floor(n / SMALLEST_RANGE),
    Math.max(wanted, workers * RANGES_PER_WORKER)));
  const tasks = [];
  for (let j = 0; j < count; j += 1) {
    const start = Math.floor((j * n) / count);
    const end = j + 1 === count ? n : Math.floor(((j + 1) * n) / count);
    tasks.push({ start, end, n });
  }
  return tasks;
}

// Workers started ahead of a scan, each with the module compiled and warmed
// up: {workers, restart(), ready}. ready gives, once the first worker has
// its module, {defaults (the library's settings), store ('files' when the
// report's text is kept faster in files of the origin's private storage
// than in Blobs, else 'blobs')}; `folder` is a name for the folder that
// the worker may try files in.
export function workerPool(folder) {
  // As many as the browser says it has cores, to the limit of what a page
  // should ask.
  const size = Math.max(1, Math.min(16, navigator.hardwareConcurrency || 4));
  const pool = { workers: [] };
  pool.restart = () => {
    pool.workers.forEach((worker) => worker.terminate());
    pool.workers = Array.from({ length: size }, () => new Worker('worker.js'));
  };
  pool.restart();
  const first = pool.workers[0];
  pool.ready = new Promise((resolve, reject) => {
    const answer = ({ data }) => {
      if (data.type === 'ready') {
        first.removeEventListener('message', answer);
        if (data.error === undefined) {
          resolve({ defaults: data.defaults, store: data.store });
        } else {
          reject(new Error(data.error));
        }
      }
    };
    first.addEventListener('message', answer);
    first.addEventListener('error', (event) => reject(new Error(event.message || 'the worker failed')),
      { once: true });
    first.postMessage({ type: 'ready', folder: folder ?? null });
  });
  return pool;
}

// Runs the tasks on `count` of the pool's workers, each worker taking the
// next task as it ends one: onProgress(done) with the bytes scanned so far.
// With a `folder` (a name), the workers keep the text in files there, else
// in Blobs. Once every task is done and its text kept, the promise gives the
// parts of the output, {section, size, lines, marks, task}, by section then
// by task (the report's order), and a port for each worker, on which it
// sends its Blobs, {blobs: [[task, [blob of each section]]]} (or {error}),
// when the other end is taken. A failure, or cancel(), stops the workers
// (and with them what they hold), and the pool starts fresh ones.
export function runTasks({ pool, file, settings, tasks, count, folder, onProgress }) {
  const workers = pool.workers.slice(0, count);
  const done = new Array(tasks.length).fill(0);
  let over = false;
  const finish = () => {
    over = true;
    clearInterval(watchdog);
    workers.forEach((worker) => {
      worker.onmessage = null;
      worker.onerror = null;
    });
  };
  let watchdog = 0;
  const promise = new Promise((resolve, reject) => {
    const results = new Array(tasks.length);
    const heard = workers.map(() => performance.now());
    let next = 0;
    let finished = 0;
    const report = () => onProgress(done.reduce((sum, bytes) => sum + bytes, 0));
    const give = (worker) => {
      if (next < tasks.length) {
        const id = next++;
        worker.postMessage({
          type: 'task', id, file, settings, folder, worker: workers.indexOf(worker), ...tasks[id],
        });
      }
    };
    const fail = (error) => {
      finish();
      pool.restart();
      reject(error);
    };
    watchdog = setInterval(() => {
      const now = performance.now();
      if (heard.some((time) => time !== null && now - time > STALLED_MS)) {
        fail(Object.assign(new Error('a worker stopped answering'), { reason: 'stalled' }));
      }
    }, 1000);
    workers.forEach((worker, w) => {
      worker.onmessage = ({ data }) => {
        heard[w] = performance.now();
        if (data.type === 'progress') {
          done[data.id] = data.done;
          report();
        } else if (data.type === 'done') {
          done[data.id] = tasks[data.id].end - tasks[data.id].start;
          results[data.id] = data.parts;
          report();
          finished += 1;
          if (finished === tasks.length) {
            // Each worker sends its Blobs on a port of its own, to the
            // worker that will keep the report.
            const ports = workers.map((each) => {
              const channel = new MessageChannel();
              each.postMessage({ type: 'send' }, [channel.port2]);
              return channel.port1;
            });
            finish();
            const parts = results.flatMap((list, task) => list.map((part) => ({ ...part, task })));
            resolve({ parts: parts.sort((a, b) => a.section - b.section || a.task - b.task), ports });
          } else if (next < tasks.length) {
            give(worker);
          } else {
            heard[w] = null;  // no task left for it
          }
        } else if (data.type === 'failed') {
          // The parts made so far, for the message.
          const size = results.flat().reduce((sum, part) => sum + (part ? part.size : 0), data.size);
          fail(Object.assign(new Error(data.message), { reason: data.reason, size }));
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        fail(Object.assign(new Error(event.message || 'the worker failed'), { reason: 'internal' }));
      };
      if (next < tasks.length) {
        give(worker);
      } else {
        heard[w] = null;
      }
    });
  });
  const cancel = () => {
    if (!over) {
      finish();
      pool.restart();
    }
  };
  return { promise, cancel };
}
