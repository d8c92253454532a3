// Runs the WebAssembly module's report and finds over bytes in its memory.
// Loaded by the worker (importScripts) and by the tests under node (require).
(function (exports) {
  'use strict';

  const SECTIONS = ['INT', 'FLOAT', 'DOUBLE', 'STRINGS'];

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

  // Calls onChunk(bytes, section, lineEnds, marks, lastOffset) for each chunk
  // of the report, bytes and marks being copies that the caller keeps. The
  // report follows bytesBefore bytes holding linesBefore line ends. With base
  // above 0 the bytes are the file's from that offset on, and the report is
  // the part of the numeric sections that they give, without headers. A true
  // answer from onChunk stops the report. Returns 0 when done.
  function report(module, pointer, n, settings, bytesBefore, linesBefore, onChunk, base = 0) {
    module.onChunk = (bytes, count, section, lineEnds, marks, markCount, lastOffset) => {
      const heap = module.HEAPU8;
      const start = bytes >>> 0;
      const at = (marks >>> 0) / 8;
      const copy = heap.slice(start, start + (count >>> 0));
      const markCopy = new Float64Array(heap.buffer).slice(at, at + markCount);
      return onChunk(copy, section, lineEnds, markCopy, lastOffset) ? 1 : 0;
    };
    return module._web_report(pointer, n, ...argumentsOf(settings), bytesBefore, linesBefore,
      base);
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
  exports.sectionBits = sectionBits;
  exports.allocate = allocate;
  exports.release = release;
  exports.report = report;
  exports.finds = finds;
})(typeof module !== 'undefined' ? module.exports : (self.tovrakelScan = {}));
