// The page: the settings form, the scan in workers, the report a page at a
// time, its download, and the bytes of a find.
import {
  commandLine, defaultsWith, fileArgument, LONGEST, realText, settingsOf, SECTION_OPTIONS,
} from './options.js';
import { hexRows, valueRows } from './bytes.js';
import { planTasks, runTasks, workerCount, workerPool } from './pool.js';
import { filesAvailable, folderName, holdFolder, sweepFolders } from './storage.js';

const SECTION_NAMES = ['INT', 'FLOAT', 'DOUBLE', 'STRINGS'];
// Each section's header in the report, as the tool prints it.
const HEADERS = ['\nINT (4 bytes):\n', '\nFLOAT (4 bytes):\n', '\nDOUBLE (8 bytes):\n', '\nSTRINGS:\n'];
const FIND_LENGTHS = [4, 4, 8];
const LINES_PER_PAGE = 256;  // the workers mark the start of every 256th line of their parts
const HEX_CONTEXT = 48;      // bytes shown before and after a find
const RESCAN_DELAY_MS = 250;
const RETRY_DELAY_MS = 1000;
const RETRIES = 2;
const LONGEST_SHOWN = 4096;  // characters of a line

const $ = (id) => document.getElementById(id);
const form = $('settings');
const linesBox = $('lines');
// By name: form.elements.length is the count of the form's controls.
const field = (name) => form.elements.namedItem(name);

const state = {
  pool: workerPool(filesAvailable() ? folderName() : null),
  ready: false,   // the defaults and the store known
  defaults: null, // the tool's defaults (defaultsWith)
  store: 'blobs', // where the workers keep the report's text: 'files' or 'blobs'
  file: null,
  run: null,      // the scan under way: {cancel()}
  runFolder: null, // the folder of its files (holdFolder), or null
  result: null,   // {keeper, folder, size, lines, pages: [{line, byte}], starts, counts, name}
  page: 0,
  selected: -1,   // line number of the selected line
  rescan: 0,
  retry: 0,       // the timer of a scan tried again
  scanning: false,
};

function formValues() {
  const values = {};
  for (const name of [...SECTION_OPTIONS, 'all', 'swap', 'whole']) {
    values[name] = field(name).checked;
  }
  for (const name of ['align', 'length', 'min', 'max', 'smallfloat', 'minstrlen']) {
    values[name] = field(name).value;
  }
  return values;
}

function currentSettings() {
  return settingsOf(formValues(), state.file ? state.file.size : 0);
}

function showSettings() {
  const values = formValues();
  const settings = currentSettings();
  for (const name of ['align', 'min', 'max', 'minstrlen']) {
    $(`${name}-used`).textContent = `value used: ${settings[name]}`;
  }
  $('smallfloat-used').textContent = `value used: ${realText(settings.smallfloat)}`;
  field('length').disabled = values.whole;
  $('length-used').textContent = values.whole
    ? (state.file ? `value used: ${settings.length} (the file's size${settings.length > LONGEST
      ? ', beyond the tool\'s largest' : ''})` : 'value used: the file\'s size')
    : `value used: ${settings.length}`;
  const sections = SECTION_NAMES.filter((_, i) => settings[SECTION_OPTIONS[i]]);
  const chosen = SECTION_OPTIONS.some((name) => values[name]) || values.all;
  $('sections-used').textContent =
    `Sections: ${sections.join(', ')}${chosen ? '' : ' (none chosen: all four)'}`;
  $('command').textContent = commandLine(settings, state.file ? state.file.name : 'FILE', state.defaults);
  return settings;
}

// data-runs on the report counts the runs that have ended, whichever way.
function setBusy(busy) {
  const report = $('report');
  if (state.scanning && !busy) {
    report.dataset.runs = String(Number(report.dataset.runs || 0) + 1);
  }
  state.scanning = busy;
  report.setAttribute('aria-busy', busy ? 'true' : 'false');
  $('cancel').disabled = !busy;
}

function showMessage(text) {
  $('message').textContent = text;
}

// A button per section with its count of finds, that goes to its header.
function showCounts(counts, starts) {
  const list = $('counts');
  list.replaceChildren();
  counts.forEach((count, section) => {
    if (count === null) {
      return;
    }
    const item = document.createElement('li');
    item.dataset.section = SECTION_NAMES[section];
    const jump = document.createElement('button');
    jump.type = 'button';
    jump.textContent = `${SECTION_NAMES[section]}: ${count.toLocaleString('en')}`;
    jump.title = `Go to the ${SECTION_NAMES[section]} section`;
    jump.addEventListener('click', () => showPage(pageOfLine(starts[section] + 1), starts[section] + 1));
    item.append(jump);
    list.append(item);
  });
}

// A worker that keeps a report (keeper.js): ask(message, transfer) gives its
// answer, close() ends it and lets go of the report.
function startKeeper() {
  const worker = new Worker('keeper.js');
  const waiting = new Map();
  let next = 0;
  const failAll = (text) => {
    waiting.forEach(({ reject }) => reject(new Error(text)));
    waiting.clear();
  };
  worker.onmessage = ({ data }) => {
    const question = waiting.get(data.id);
    waiting.delete(data.id);
    if (data.error !== undefined) {
      question.reject(new Error(data.error));
    } else {
      question.resolve(data);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    failAll(event.message || 'the worker that keeps the report failed');
  };
  return {
    ask: (message, transfer = []) => new Promise((resolve, reject) => {
      const id = next++;
      waiting.set(id, { resolve, reject });
      worker.postMessage({ ...message, id }, transfer);
    }),
    close: () => {
      worker.terminate();
      failAll('the report was let go');
    },
  };
}

function clearReport() {
  if (state.result) {
    state.result.keeper.close();
    if (state.result.folder) {
      state.result.folder.remove();
    }
  }
  state.result = null;
  state.selected = -1;
  linesBox.replaceChildren();
  $('counts').replaceChildren();
  $('download').disabled = true;
  $('hex').hidden = true;
  showMessage('');
  updatePager();
}

function stopScan() {
  clearTimeout(state.retry);
  if (state.run) {
    state.run.cancel();
    state.run = null;
  }
  if (state.runFolder) {
    state.runFolder.remove();
    state.runFolder = null;
  }
}

// The output for a run that ends before the scans, as the tool prints it.
function earlyOutput(settings) {
  if (settings.length < 0) {
    return 'Could not allocate buffers!\n\n';
  }
  if (settings.length === 0 || state.file.size === 0) {
    return 'No data read!\n\n';
  }
  return null;
}

function showOutputText(text) {
  const keeper = startKeeper();
  const bytes = new TextEncoder().encode(text);
  // Its answer is in order before any question that follows.
  keeper.ask({ type: 'keep', bytes }).catch(() => {});
  const lines = text.split('\n').length - 1;
  state.result = {
    keeper, folder: null, size: bytes.length, lines, pages: [{ line: 0, byte: 0 }], starts: null,
    counts: [], name: state.file.name,
  };
  showMessage(text.trim());
  $('download').disabled = false;
  showPage(0);
}

// `retried`: the count of scans before this one that failed in a way that a
// new scan may not (`because` says which); `blobs`: whether to keep the text
// in Blobs whatever the store (after files that could not be written).
function startScan(retried = 0, because = '', blobs = false) {
  clearTimeout(state.rescan);
  stopScan();
  clearReport();
  if (!state.file || !state.ready) {
    return;
  }
  const settings = showSettings();
  const early = earlyOutput(settings);
  if (early !== null) {
    setBusy(true);
    $('progress').value = 0;
    $('status').textContent = '';
    showOutputText(early);
    setBusy(false);
    return;
  }
  const file = state.file;
  const n = Math.min(settings.length, file.size);
  const available = state.pool.workers.length;
  const tasks = planTasks(n, available);
  const started = performance.now();
  const scanning = retried ? `Scanning ${file.name} again: ${because} the last time…`
    : `Scanning ${file.name}…`;
  const showDone = (done) => {
    $('progress').value = done / n;
    $('status').textContent = `${scanning} ${done.toLocaleString('en')} of ${n.toLocaleString('en')} bytes`;
  };
  let shown = 0;
  const folder = state.store === 'files' && !blobs ? holdFolder(folderName()) : null;
  const run = runTasks({
    pool: state.pool, file, settings, tasks, count: workerCount(tasks.length, available),
    folder: folder ? folder.name : null,
    onProgress: (done) => {
      // The bar only moves on, and at most every 50 ms.
      const now = performance.now();
      if (state.run === run && now - shown >= 50) {
        shown = now;
        showDone(Math.max(done, Math.round($('progress').value * n)));
      }
    },
  });
  state.run = run;
  state.runFolder = folder;
  setBusy(true);
  $('progress').value = 0;
  showDone(0);
  // Chromium moves Blobs to disk only once its store in memory has run out,
  // and a report made at once does not wait for that: a second scan a moment
  // later usually finds room (a second later in our tests, never at once).
  // The page stays busy in between.
  const tryAgain = (reason) => {
    state.run = null;
    state.retry = setTimeout(() => startScan(retried + 1, reason, blobs), RETRY_DELAY_MS);
  };
  const noRoom = 'the browser ran out of room for its report';
  run.promise.then(async ({ parts, ports }) => {
    if (state.run !== run) {
      ports.forEach((port) => port.close());
      return;
    }
    const { order, ...result } = assemble(file, parts, settings);
    result.keeper = startKeeper();
    const { kept } = await result.keeper.ask({ type: 'collect', order }, ports);
    if (state.run !== run) {
      result.keeper.close();
      return;
    }
    state.run = null;
    // The report's files go with it.
    result.folder = state.runFolder;
    state.runFolder = null;
    // Fresh workers: the ones that made the report still hold their own
    // references to its Blobs, until their garbage collector runs.
    state.pool.restart();
    if (!kept) {
      result.keeper.close();
      if (result.folder) {
        result.folder.remove();
      }
      if (retried < RETRIES) {
        tryAgain(noRoom);
        return;
      }
      finishWithError(tooLarge(file.name, result.size));
      return;
    }
    state.result = result;
    $('progress').value = 1;
    showCounts(result.counts, result.starts);
    $('download').disabled = false;
    $('status').textContent = `Scanned ${n.toLocaleString('en')} bytes of ${file.name} in ` +
      `${((performance.now() - started) / 1000).toFixed(2)} s.`;
    await showPage(0);
    setBusy(false);
  }, (error) => {
    if (state.run !== run) {
      return;
    }
    if (error.reason === 'files') {
      // Mostly the origin's quota: the text in Blobs instead, at once.
      state.run = null;
      startScan(retried, 'the browser\'s storage for files ran out', true);
    } else if (error.reason === 'memory') {
      finishWithError(`The scan of ${file.name} ran out of memory: the browser gave its workers ` +
        'too little. Close other tabs, or choose a smaller length.');
    } else if (error.reason === 'storage' && retried < RETRIES) {
      tryAgain(noRoom);
    } else if (error.reason === 'stalled' && retried < RETRIES) {
      tryAgain('a worker stopped answering');
    } else if (error.reason === 'stalled') {
      finishWithError(`The scan of ${file.name} stopped: a worker stopped answering, three times. ` +
        'Scan again, or reload the page.');
    } else if (error.reason === 'storage') {
      finishWithError(tooLarge(file.name, error.size));
    } else if (error.reason === 'read') {
      finishWithError(`${file.name} could not be read (${error.message}). Choose it again.`);
    } else {
      finishWithError(`The scan stopped: ${error.message}.`);
    }
  }).catch((error) => {
    // A fault of the page itself: the scan ends all the same.
    if (state.run === run || state.run === null) {
      finishWithError(`The scan stopped: ${error.message}.`);
    }
  });
}

// The browser's own words for a Blob it could not keep blame permissions:
// they would mislead.
function tooLarge(name, bytes) {
  return `The report of ${name} is too large for this browser: it ran out of room to keep it for ` +
    `the download at ${bytes.toLocaleString('en')} bytes. Choose a smaller length, fewer sections ` +
    'or a narrower range of values.';
}

// The whole output from the parts: the "Processing" line, then for each
// selected section its header and its parts in order; as a list of texts and
// [task, section] pairs that name the workers' Blobs, with its size and
// where each page starts. A page starts at every 256th line of a part, and
// at a header or a part's start unless the page before it is still short.
function assemble(file, parts, settings) {
  const encoder = new TextEncoder();
  // The name as the command line shown gives it to the tool.
  const header = encoder.encode(`\nProcessing ${fileArgument(file.name)}:\n`);
  const order = [header];
  const pages = [{ line: 0, byte: 0 }];
  const starts = [null, null, null, null];
  const counts = [null, null, null, null];
  let line = 2;
  let byte = header.length;
  const pageHere = () => {
    if (line - pages[pages.length - 1].line >= LINES_PER_PAGE / 2) {
      pages.push({ line, byte });
    }
  };
  SECTION_OPTIONS.forEach((name, section) => {
    if (!settings[name]) {
      return;
    }
    pageHere();
    const title = encoder.encode(HEADERS[section]);
    order.push(title);
    starts[section] = line;
    counts[section] = 0;
    line += 2;
    byte += title.length;
    for (const part of parts.filter((each) => each.section === section && each.size > 0)) {
      pageHere();
      part.marks.forEach((mark, k) => {
        if (mark < part.size) {
          pages.push({ line: line + LINES_PER_PAGE * (k + 1), byte: byte + mark });
        }
      });
      order.push([part.task, section]);
      counts[section] += part.lines;
      line += part.lines;
      byte += part.size;
    }
  });
  return { order, size: byte, lines: line, pages, starts, counts, name: file.name };
}

function finishWithError(text) {
  stopScan();
  setBusy(false);
  $('status').textContent = '';
  showMessage(text);
}

function cancelScan() {
  if (!state.scanning) {
    return;
  }
  stopScan();
  setBusy(false);
  $('status').textContent = 'Stopped.';
}

function pageCount() {
  return state.result ? state.result.pages.length : 0;
}

// The page that holds report line `line`.
function pageOfLine(line) {
  const { pages } = state.result;
  let low = 0;
  let high = pages.length - 1;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (pages[middle].line <= line) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

// No pager for a report of one page, or none.
function updatePager() {
  const pages = pageCount();
  const page = state.page;
  document.querySelector('.pager').hidden = pages <= 1;
  $('pages').textContent = `of ${pages.toLocaleString('en')}`;
  $('page').max = String(Math.max(pages, 1));
  $('page').value = String(page + 1);
  $('page').disabled = pages <= 1;
  $('first').disabled = $('previous').disabled = page <= 0;
  $('next').disabled = $('last').disabled = page >= pages - 1;
}

// The byte range of page p of the report.
function pageRange(page) {
  const { pages, size } = state.result;
  return [pages[page].byte, page + 1 < pages.length ? pages[page + 1].byte : size];
}

// The section of report line `line`, or -1 for the lines before the first.
function sectionOfLine(line) {
  const starts = state.result.starts;
  let section = -1;
  if (starts) {
    starts.forEach((start, s) => {
      if (start !== null && line >= start) {
        section = s;
      }
    });
  }
  return section;
}

// The find on a line: {offset, length, section}, or null for a header or blank line.
function findOnLine(text, line) {
  const match = /^([0-9a-f]{4,}): (.*)$/s.exec(text);
  const section = sectionOfLine(line);
  if (!match || section < 0) {
    return null;
  }
  const length = section === 3 ? new TextEncoder().encode(match[2]).length : FIND_LENGTHS[section];
  return { offset: parseInt(match[1], 16), length, section };
}

async function showPage(page, focusLine) {
  if (!state.result) {
    return;
  }
  const pages = pageCount();
  state.page = Math.max(0, Math.min(page, pages - 1));
  updatePager();
  const [start, end] = pageRange(state.page);
  const result = state.result;
  let text;
  try {
    ({ text } = await result.keeper.ask({ type: 'text', start, end }));
  } catch (error) {
    if (state.result !== result) {
      return;  // let go of for another
    }
    const { name } = result;
    clearReport();
    showMessage(`The report of ${name} could not be read back from the browser's storage ` +
      `(${error.message}). Scan again, or choose a smaller length.`);
    return;
  }
  const rows = text.split('\n');
  if (rows.length > 0 && rows[rows.length - 1] === '') {
    rows.pop();
  }
  const first = state.result.pages[state.page].line;
  const fragment = document.createDocumentFragment();
  rows.forEach((row, i) => {
    const line = first + i;
    const element = document.createElement('div');
    element.className = 'line';
    element.id = `line-${line}`;
    element.setAttribute('role', 'option');
    element.dataset.line = String(line);
    // A text run can be as long as the file: the page shows its start.
    element.textContent = row.length > LONGEST_SHOWN ? `${row.slice(0, LONGEST_SHOWN)} …` : row;
    const find = findOnLine(row, line);
    if (find) {
      element.classList.add('find');
      element.dataset.offset = String(find.offset);
      element.dataset.length = String(find.length);
      element.dataset.section = SECTION_NAMES[find.section];
    }
    element.setAttribute('aria-selected', line === state.selected ? 'true' : 'false');
    fragment.append(element);
  });
  linesBox.replaceChildren(fragment);
  if (focusLine !== undefined) {
    selectLine(focusLine, false);
  }
}

function selectLine(line, open) {
  const element = document.getElementById(`line-${line}`);
  if (!element) {
    return;
  }
  const previous = document.getElementById(`line-${state.selected}`);
  if (previous) {
    previous.setAttribute('aria-selected', 'false');
  }
  state.selected = line;
  element.setAttribute('aria-selected', 'true');
  linesBox.setAttribute('aria-activedescendant', element.id);
  element.scrollIntoView({ block: 'nearest' });
  if (open && element.classList.contains('find')) {
    showBytes(Number(element.dataset.offset), Number(element.dataset.length), element.dataset.section);
  }
}

async function moveSelection(line) {
  const target = Math.max(0, Math.min(line, state.result.lines - 1));
  const page = pageOfLine(target);
  if (page !== state.page) {
    await showPage(page);
  }
  selectLine(target, false);
}

async function showBytes(offset, length, section) {
  const file = state.file;
  // The bytes around the find, read back from the file at its true offset;
  // of a run longer than a line shows, its start.
  const shown = Math.min(length, LONGEST_SHOWN);
  const from = Math.max(0, Math.floor((offset - HEX_CONTEXT) / 16) * 16);
  const to = Math.min(file.size, Math.ceil((offset + shown + HEX_CONTEXT) / 16) * 16);
  let bytes;
  try {
    bytes = new Uint8Array(await file.slice(from, Math.max(to, offset + 8)).arrayBuffer());
  } catch (error) {
    showMessage(`${file.name} could not be read (${error.message}). Choose it again.`);
    return;
  }
  const hex = $('hex');
  $('hex-title').textContent =
    `${section} find at offset 0x${offset.toString(16)} (${offset.toLocaleString('en')}), ${length} byte${length === 1 ? '' : 's'}`;
  const rows = hexRows(bytes.subarray(0, to - from), from, offset, length);
  const box = $('hex-rows');
  box.replaceChildren();
  for (const row of rows) {
    const line = document.createElement('div');
    line.className = 'hex-row';
    for (const piece of row) {
      if (piece.find) {
        const mark = document.createElement('mark');
        mark.textContent = piece.text;
        line.append(mark);
      } else {
        line.append(piece.text);
      }
    }
    box.append(line);
  }
  const body = $('hex-values').tBodies[0];
  body.replaceChildren();
  for (const value of valueRows(bytes.subarray(offset - from, offset - from + 8))) {
    const row = body.insertRow();
    const head = document.createElement('th');
    head.scope = 'row';
    head.textContent = value.type;
    row.append(head);
    row.insertCell().textContent = value.little;
    row.insertCell().textContent = value.big;
  }
  hex.hidden = false;
}

async function download() {
  const result = state.result;
  if (!result) {
    return;
  }
  const name = `${result.name}.txt`;
  if (typeof window.showSaveFilePicker === 'function') {
    let handle;
    try {
      handle = await window.showSaveFilePicker({
        suggestedName: name,
        types: [{ description: 'Text report', accept: { 'text/plain': ['.txt'] } }],
      });
    } catch (error) {
      if (error && error.name === 'AbortError') {
        return;
      }
      handle = null;  // refused here: an ordinary download instead
    }
    if (handle) {
      try {
        const writable = await handle.createWritable();
        const { blob } = await result.keeper.ask({ type: 'blob' });
        await blob.stream().pipeTo(writable);
        $('status').textContent = `Saved ${name}.`;
      } catch (error) {
        showMessage(`The report could not be saved (${error.message}).`);
      }
      return;
    }
  }
  // The browser may have let go of a report that it could not keep.
  const { kept } = await result.keeper.ask({ type: 'check' }).catch(() => ({ kept: false }));
  if (state.result !== result) {
    return;
  }
  if (!kept) {
    clearReport();
    showMessage(`The report of ${result.name} could no longer be read from the browser's storage. ` +
      'Scan again, or choose a smaller length.');
    return;
  }
  // Streams from the Blob: the report is never one string. The URL goes
  // with the worker that keeps the report.
  const { url } = await result.keeper.ask({ type: 'url' });
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
}

function chooseFile(file) {
  state.file = file || null;
  if (state.ready) {
    showSettings();
    startScan();
  }
}

function settingsChanged() {
  if (!state.ready) {
    return;
  }
  showSettings();
  if (state.file) {
    clearTimeout(state.rescan);
    state.rescan = setTimeout(startScan, RESCAN_DELAY_MS);
  }
}

form.addEventListener('submit', (event) => event.preventDefault());
form.addEventListener('input', (event) => {
  if (event.target.name !== 'file') {
    settingsChanged();
  }
});
$('file').addEventListener('change', () => chooseFile($('file').files[0]));
const drop = $('drop');
for (const type of ['dragenter', 'dragover']) {
  document.addEventListener(type, (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
}
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) {
    drop.classList.remove('over');
  }
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  const file = event.dataTransfer && event.dataTransfer.files[0];
  if (file) {
    chooseFile(file);
  }
});
$('cancel').addEventListener('click', cancelScan);
$('download').addEventListener('click', () => {
  download().catch((error) => showMessage(`The report could not be saved (${error.message}).`));
});
$('copy').addEventListener('click', async () => {
  const text = $('command').textContent;
  try {
    await navigator.clipboard.writeText(text);
    $('copied').textContent = 'Copied.';
  } catch {
    const range = document.createRange();
    range.selectNodeContents($('command'));
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    $('copied').textContent = 'Selected: press Ctrl+C to copy.';
  }
});
$('first').addEventListener('click', () => showPage(0));
$('previous').addEventListener('click', () => showPage(state.page - 1));
$('next').addEventListener('click', () => showPage(state.page + 1));
$('last').addEventListener('click', () => showPage(pageCount() - 1));
$('page').addEventListener('change', () => showPage(Number($('page').value) - 1));
linesBox.addEventListener('click', (event) => {
  const element = event.target.closest('.line');
  if (element) {
    selectLine(Number(element.dataset.line), true);
  }
});
linesBox.addEventListener('keydown', (event) => {
  if (!state.result) {
    return;
  }
  const current = state.selected < 0 ? state.result.pages[state.page].line - 1 : state.selected;
  const steps = { ArrowDown: 1, ArrowUp: -1, PageDown: 20, PageUp: -20 };
  if (event.key in steps) {
    event.preventDefault();
    moveSelection(current + steps[event.key]);
  } else if (event.key === 'Home' || event.key === 'End') {
    event.preventDefault();
    moveSelection(event.key === 'Home' ? 0 : state.result.lines - 1);
  } else if ((event.key === 'Enter' || event.key === ' ') && state.selected >= 0) {
    event.preventDefault();
    selectLine(state.selected, true);
  }
});
window.addEventListener('unhandledrejection', (event) => {
  event.preventDefault();
  showMessage(`Something went wrong: ${event.reason && event.reason.message}`);
});
// The page's files go with it where the browser lets them (not when it may
// come back, from the back-forward cache); what it does not let go, the next
// page's sweep removes.
window.addEventListener('pagehide', (event) => {
  if (event.persisted) {
    return;
  }
  for (const folder of [state.runFolder, state.result && state.result.folder]) {
    if (folder) {
      folder.remove();
    }
  }
});

// The fields show the library's defaults (a field already typed in keeps
// its text); a file chosen before they are known is scanned once they are.
state.pool.ready.then(({ defaults, store }) => {
  state.defaults = defaultsWith(defaults);
  for (const name of ['align', 'min', 'max', 'minstrlen']) {
    field(name).defaultValue = String(defaults[name]);
  }
  field('smallfloat').defaultValue = realText(defaults.smallfloat);
  state.store = store;
  state.ready = true;
  if (filesAvailable()) {
    sweepFolders().catch(() => {});
  }
  showSettings();
  if (state.file) {
    startScan();
  }
}, (error) => showMessage(`The page could not start its workers (${error.message}). Reload it.`));
