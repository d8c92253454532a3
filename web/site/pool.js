// The scan as tasks for a few workers at once: each section of the report,
// the numeric ones cut into ranges of offsets, scanned in parallel and put
// back together in the report's order.

// Work per byte of each section, roughly, on typical data, for the progress bar.
const COST = [1.3, 6, 1, 1];
const SMALLEST_PIECE = 4 << 20;

// How many of `available` workers to use for `tasks` tasks.
export function workerCount(tasks, available) {
  return Math.max(1, Math.min(available, tasks));
}

// The tasks for the first n bytes, {sections, from, to, n, end, weight}, for
// `workers` workers: STRINGS over all of them on one, the numeric sections
// over ranges on the others. A task reads values at the walk's positions from
// `from` up to `to`, with the bytes from `from` up to `end`; each `from` is a
// multiple of the step, so the positions are the ones that the whole walk has
// there.
export function planTasks(settings, n, workers) {
  const numeric = [0, 1, 2].filter((section) => settings[['int', 'float', 'double'][section]]);
  const tasks = [];
  const task = (sections, from, to) => ({
    sections, from, to, n, end: to === n ? n : Math.min(n, to + 8),
    weight: (to - from) * sections.reduce((sum, section) => sum + COST[section], 0),
  });
  if (settings.string) {
    tasks.push(task([3], 0, n));
  }
  if (numeric.length > 0) {
    const step = settings.align === 0 ? 1 : settings.align;
    let pieces = 1;
    if (step > 0) {
      pieces = Math.max(1, Math.min(workers - tasks.length, Math.floor(n / SMALLEST_PIECE),
        Math.floor(n / step)));
    }
    const starts = [];
    for (let j = 0; j < pieces; j += 1) {
      const from = Math.floor((j * n) / pieces / step) * step;
      if (starts.length === 0 || from > starts[starts.length - 1]) {
        starts.push(from);
      }
    }
    starts.forEach((from, j) => tasks.push(task(numeric, from, j + 1 < starts.length ? starts[j + 1] : n)));
  }
  return tasks;
}

// Workers started ahead of a scan, each with the module compiled and warmed
// up: {workers, take(count), restart()}.
export function workerPool() {
  const size = Math.max(2, Math.min(8, navigator.hardwareConcurrency || 4));
  const pool = { workers: [] };
  pool.restart = () => {
    pool.workers.forEach((worker) => worker.terminate());
    pool.workers = Array.from({ length: size }, () => new Worker('worker.js'));
  };
  pool.restart();
  return pool;
}

// Runs the tasks on `count` of the pool's workers: onProgress(fraction) as
// they go. Once every task is done and its Blobs kept, the promise gives the
// parts of the output, {section, from, size, lines, marks, task, part}, in
// the report's order, and a port for each worker, on which it sends its
// Blobs, [[task, [blob of each part]]], when the other end is taken. A
// failure, or cancel(), stops the workers (and with them what they hold),
// and the pool starts fresh ones.
export function runTasks({ pool, file, settings, tasks, count, onProgress }) {
  const workers = pool.workers.slice(0, count);
  const done = new Array(tasks.length).fill(0);
  const total = tasks.reduce((sum, task) => sum + task.weight, 0) || 1;
  let over = false;
  const finish = () => {
    over = true;
    workers.forEach((worker) => {
      worker.onmessage = null;
      worker.onerror = null;
      worker.postMessage({ type: 'release' });
    });
  };
  const order = tasks.map((_, i) => i).sort((a, b) => tasks[b].weight - tasks[a].weight);
  // With a worker for every task, STRINGS, first, takes the bytes that the
  // others read for their ranges, which cover them all, instead of reading
  // the whole file itself.
  const strings = tasks.findIndex((task) => task.sections[0] === 3);
  const share = strings >= 0 && tasks.length > 1 && tasks.length <= workers.length;
  if (share) {
    order.splice(order.indexOf(strings), 1);
    order.unshift(strings);
  }
  const promise = new Promise((resolve, reject) => {
    const results = new Array(tasks.length);
    let next = 0;
    let finished = 0;
    const report = () => onProgress(tasks.reduce((sum, task, i) => sum + task.weight * done[i], 0) / total);
    const give = (worker) => {
      if (next < order.length) {
        const id = order[next++];
        const fromPeers = share && id === strings;
        worker.postMessage({ type: 'task', id, file, settings, ...tasks[id], fromPeers, share: share && !fromPeers });
      }
    };
    const fail = (error) => {
      finish();
      pool.restart();
      reject(error);
    };
    for (const worker of workers) {
      worker.onmessage = ({ data }) => {
        if (data.type === 'bytes') {
          workers[0].postMessage(data, [data.bytes.buffer]);
        } else if (data.type === 'progress') {
          done[data.id] = data.fraction;
          report();
        } else if (data.type === 'done') {
          done[data.id] = 1;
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
            const parts = results.flatMap((list, task) => list.map((part, k) => ({ ...part, task, part: k })));
            resolve({ parts: parts.sort((a, b) => a.section - b.section || a.from - b.from), ports });
          } else {
            give(worker);
          }
        } else if (data.type === 'failed') {
          // The parts made so far, for the message.
          const size = results.flat().reduce((sum, part) => sum + part.size, data.size);
          fail(Object.assign(new Error(data.message), { reason: data.reason, size }));
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        fail(Object.assign(new Error(event.message || 'the worker failed'), { reason: 'internal' }));
      };
      give(worker);
    }
  });
  const cancel = () => {
    if (!over) {
      finish();
      pool.restart();
    }
  };
  return { promise, cancel };
}
