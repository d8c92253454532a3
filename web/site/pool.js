// The scan as tasks for a few workers at once: each section of the report,
// the numeric ones cut into ranges of offsets, scanned in parallel and put
// back together in the report's order.

const WIDTHS = [4, 4, 8, 0];
// Work per byte of each section, roughly, on typical data: FLOAT formats the
// most lines, so it is cut into the most pieces.
const COST = [1.3, 6, 1, 1];
const SHARE = [0.5, 1, 0.5, 0];
const SMALLEST_PIECE = 4 << 20;
// Each worker holds the bytes up to the end of its range: at most this much
// in all.
const MEMORY_BUDGET = 1 << 30;

export function workerCount(n, tasks) {
  const cores = Math.max(2, Math.min(8, navigator.hardwareConcurrency || 4));
  return Math.max(1, Math.min(cores, tasks, Math.floor(MEMORY_BUDGET / Math.max(n, 1))));
}

// The tasks for the first n bytes: {section, from, to, end, weight}. A task
// scans the walk's positions from `from` up to `to` with the bytes up to
// `end`; each `from` is a multiple of the step, so the positions are the
// ones that the whole walk has there.
export function planTasks(settings, n, workers) {
  const step = settings.align === 0 ? 1 : settings.align;
  const tasks = [];
  ['int', 'float', 'double', 'string'].forEach((name, section) => {
    if (!settings[name]) {
      return;
    }
    let pieces = 1;
    if (WIDTHS[section] > 0 && step > 0 && workers > 1) {
      pieces = Math.max(1, Math.min(Math.round(workers * SHARE[section]),
        Math.floor(n / SMALLEST_PIECE), Math.floor(n / step)));
    }
    const starts = [];
    for (let j = 0; j < pieces; j += 1) {
      const from = Math.floor((j * n) / pieces / step) * step;
      if (starts.length === 0 || from > starts[starts.length - 1]) {
        starts.push(from);
      }
    }
    starts.forEach((from, j) => {
      const to = j + 1 < starts.length ? starts[j + 1] : n;
      const end = to === n ? n : Math.min(n, to + WIDTHS[section]);
      tasks.push({ section, from, to, end, weight: (to - from) * COST[section] });
    });
  });
  return tasks;
}

// Runs the tasks on `count` workers: onProgress(fraction) as they go; the
// promise gives each task's {blob, size, lines, marks}, in the tasks' order.
// cancel() stops every worker.
export function runTasks({ file, settings, tasks, count, onProgress }) {
  const workers = [];
  const done = new Array(tasks.length).fill(0);
  const total = tasks.reduce((sum, task) => sum + task.weight, 0) || 1;
  const stop = () => workers.forEach((worker) => worker.terminate());
  const order = tasks.map((_, i) => i).sort((a, b) => tasks[b].weight - tasks[a].weight);
  const promise = new Promise((resolve, reject) => {
    const results = new Array(tasks.length);
    let next = 0;
    let finished = 0;
    const report = () => onProgress(tasks.reduce((sum, task, i) => sum + task.weight * done[i], 0) / total);
    const give = (worker) => {
      if (next < order.length) {
        const id = order[next++];
        worker.postMessage({ id, file, settings, ...tasks[id] });
      }
    };
    for (let i = 0; i < count; i += 1) {
      const worker = new Worker('worker.js');
      workers.push(worker);
      worker.onmessage = ({ data }) => {
        if (data.type === 'progress') {
          done[data.id] = data.fraction;
          report();
        } else if (data.type === 'done') {
          done[data.id] = 1;
          results[data.id] = data;
          report();
          finished += 1;
          if (finished === tasks.length) {
            stop();
            resolve(results);
          } else {
            give(worker);
          }
        } else if (data.type === 'failed') {
          stop();
          reject(Object.assign(new Error(data.message), { reason: data.reason }));
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        stop();
        reject(Object.assign(new Error(event.message || 'the worker failed'), { reason: 'internal' }));
      };
      give(worker);
    }
  });
  return { promise, cancel: stop };
}
