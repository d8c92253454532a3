// Holds the report of one scan for the page: the Blobs that the scan's workers
// made (or slices of their files), joined in the report's order, read back a
// page at a time and offered for download. The page never holds them itself:
// ending this worker lets go of them at once, where the page's own would wait
// for its garbage collector, and the browser's store for Blobs is limited.
'use strict';

let report = null;

// Whether the browser could keep the report: a Blob that it could not is lost
// as a whole, and reading any byte of it fails. The parts are asked all at
// once (each read waits until the browser has stored its part).
async function isKept(blob, parts = [blob]) {
  try {
    await Promise.all([blob.slice(0, 1).arrayBuffer(),
      ...parts.map((part) => part.slice(part.size - 1).arrayBuffer())]);
    return true;
  } catch {
    return false;
  }
}

// The Blobs of each task, one message on each port, joined in `order`: texts
// (Uint8Arrays) and [task, section] pairs, in the report's order.
function collect({ order }, ports) {
  return new Promise((resolve, reject) => {
    const byTask = new Map();
    let left = ports.length;
    for (const port of ports) {
      port.onmessage = ({ data }) => {
        if (data.error !== undefined) {
          ports.forEach((each) => each.close());
          reject(new Error(data.error));
          return;
        }
        for (const [task, blobs] of data.blobs) {
          byTask.set(task, blobs);
        }
        port.close();
        left -= 1;
        if (left === 0) {
          const parts = order.map((item) => (item instanceof Uint8Array ? new Blob([item])
            : byTask.get(item[0])[item[1]]));
          resolve({ parts, blob: new Blob(parts, { type: 'text/plain' }) });
        }
      };
    }
  });
}

onmessage = async (event) => {
  const { data } = event;
  const reply = (answer) => postMessage({ id: data.id, ...answer });
  try {
    if (data.type === 'collect') {
      const { parts, blob } = await collect(data, event.ports);
      report = blob;
      reply({ kept: await isKept(report, parts.filter((part) => part.size > 0)), size: report.size });
    } else if (data.type === 'keep') {
      report = new Blob([data.bytes], { type: 'text/plain' });
      reply({ kept: true, size: report.size });
    } else if (data.type === 'check') {
      reply({ kept: await isKept(report) });
    } else if (data.type === 'text') {
      reply({ text: await report.slice(data.start, data.end).text() });
    } else if (data.type === 'url') {
      // Valid while this worker lives.
      reply({ url: URL.createObjectURL(report) });
    } else if (data.type === 'blob') {
      reply({ blob: report });
    }
  } catch (error) {
    reply({ error: String((error && error.message) || error) });
  }
};
