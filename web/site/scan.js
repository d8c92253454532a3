// Runs the WebAssembly module's text scanner over ranges of a stream, and its
// finds over bytes in its memory. Loaded by the workers (importScripts) and by
// the tests under node (require).
(function (exports) {
  'use strict';

  const SECTIONS = ['INT', 'FLOAT', 'DOUBLE', 'STRINGS'];
  // The header of each section in the report, as the tool prints it.
  const HEADERS = ['\nINT (4 bytes):\n', '\nFLOAT (4 bytes):\n', '\nDOUBLE (8 bytes):\n',
    '\nSTRINGS:\n'];

  // Bits 1, 2, 4, 8 for INT, FLOAT, DOUBLE, STRINGS.
  function sectionBits(settings) {
    return (settings.int ? 1 : 0) | (settings.float ? 2 : 0) |
      (settings.double ? 4 : 0) | (settings.string ? 8 : 0);
  }

  function argumentsOf(settings) {
    return [sectionBits(settings), settings.swap ? 1 : 0, settings.align, settings.min,
      settings.max, settings.minstrlen, settings.smallfloat];
  }

  // The module's memory for n bytes, or 0 when it can't be had.
  function allocate(module, n) {
    return module._web_buffer(n) >>> 0;
  }

  function release(module, pointer) {
    module._web_release(pointer);
  }

  // Where the scan of the range [start, end) begins: the byte before start
  // decides whether a text run begins at start.
  function rangeFrom(start) {
    return start > 0 ? start - 1 : 0;
  }

  // A scanner of the true offsets [start, end) of a stream, to be fed from
  // rangeFrom(start) on: {feed(pointer, n), pending(), finish(), close()}.
  // onChunk(bytes, section, lineEnds, marks) gets each chunk of a section's
  // lines, with the count of line ends of that section's lines so far and
  // where its every 256th line starts (bytes, a view of the module's memory,
  // is valid during the call only; marks is a copy); a true answer stops the
  // scan. One at a time per module. Null without memory.
  function openRange(module, settings, start, end, onChunk) {
    module.onChunk = (bytes, count, section, lineEnds, marks, markCount) => {
      const heap = module.HEAPU8;
      const at = (bytes >>> 0);
      const markAt = (marks >>> 0) / 8;
      const view = heap.subarray(at, at + (count >>> 0));
      const markCopy = new Float64Array(heap.buffer).slice(markAt, markAt + markCount);
      return onChunk(view, section, lineEnds, markCopy) ? 1 : 0;
    };
    const scan = module._web_range_open(...argumentsOf(settings), rangeFrom(start), start, end) >>> 0;
    if (scan === 0) {
      return null;
    }
    return {
      // 0, or the status that stopped the scan.
      feed: (pointer, n) => module._web_range_feed(scan, pointer, n),
      // The lowest offset at which a find may still come.
      pending: () => module._web_range_pending(scan),
      finish: () => module._web_range_finish(scan),
      close: () => module._web_range_close(scan),
    };
  }

  // Whether a range that has been fed up to `at` (exclusive) needs more.
  function needsMore(range, at, end) {
    return at < end || range.pending() < end;
  }

  // The sections' texts of the range [start, end) of the stream `bytes`
  // (whose end is the stream's), fed in pieces of `piece` bytes: [text of
  // each section, a Uint8Array], for the tests.
  function scanBytes(module, bytes, settings, start, end, piece = 1 << 20) {
    const parts = [[], [], [], []];
    const range = openRange(module, settings, start, end, (chunk, section) => {
      parts[section].push(chunk.slice());
    });
    const pointer = allocate(module, piece);
    try {
      let at = rangeFrom(start);
      while (at < bytes.length && needsMore(range, at, end)) {
        const size = Math.min(piece, bytes.length - at);
        module.HEAPU8.set(bytes.subarray(at, at + size), pointer);
        if (range.feed(pointer, size) !== 0) {
          throw new Error('the scan stopped');
        }
        at += size;
      }
      if (range.finish() !== 0) {
        throw new Error('the scan stopped');
      }
    } finally {
      range.close();
      release(module, pointer);
    }
    return parts.map((list) => {
      const all = new Uint8Array(list.reduce((sum, part) => sum + part.length, 0));
      let at = 0;
      for (const part of list) {
        all.set(part, at);
        at += part.length;
      }
      return all;
    });
  }

  // The library's defaults: {align, min, max, minstrlen, smallfloat}.
  function defaults(module) {
    const names = ['align', 'min', 'max', 'minstrlen', 'smallfloat'];
    return Object.fromEntries(names.map((name, which) => [name, module._web_default(which)]));
  }

  // Every find, in the report's order: {section, offset, length, intValue,
  // realValue, text (a Uint8Array of the run's bytes, or null)}.
  function finds(module, pointer, n, settings) {
    const parts = [];
    module.onChunk = (bytes, count) => {
      const start = bytes >>> 0;
      parts.push(module.HEAPU8.slice(start, start + (count >>> 0)));
      return 0;
    };
    const status = module._web_finds(pointer, n, ...argumentsOf(settings));
    if (status !== 0) {
      throw new Error(`the finds stopped with status ${status}`);
    }
    const all = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of parts) {
      all.set(part, at);
      at += part.length;
    }
    const view = new DataView(all.buffer);
    const result = [];
    for (at = 0; at < all.length;) {
      const find = {
        section: view.getInt32(at, true),
        offset: view.getUint32(at + 4, true),
        length: view.getUint32(at + 8, true),
        intValue: view.getInt32(at + 12, true),
        realValue: view.getFloat64(at + 16, true),
        text: null,
      };
      at += 24;
      if (find.section === 3) {
        find.text = all.slice(at, at + find.length);
        at += find.length;
      }
      result.push(find);
    }
    return result;
  }

  exports.SECTIONS = SECTIONS;
  exports.HEADERS = HEADERS;
  exports.sectionBits = sectionBits;
  exports.allocate = allocate;
  exports.release = release;
  exports.rangeFrom = rangeFrom;
  exports.openRange = openRange;
  exports.needsMore = needsMore;
  exports.scanBytes = scanBytes;
  exports.finds = finds;
  exports.defaults = defaults;
})(typeof module !== 'undefined' ? module.exports : (self.tovrakelScan = {}));
