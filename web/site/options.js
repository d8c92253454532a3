// The tool's reading of option values, and the command line that reproduces
// a report with the tool.

const SPACE = /^[ \t\n\v\f\r]*/;

// atoi as the tool reads it: white space, one sign, decimal digits; the rest
// is ignored, no digit gives 0, and digits beyond 32 bits wrap modulo 2^32.
export function readInteger(text) {
  let at = SPACE.exec(text)[0].length;
  const negative = text[at] === '-';
  if (text[at] === '-' || text[at] === '+') {
    at += 1;
  }
  let value = 0;
  for (; at < text.length && text[at] >= '0' && text[at] <= '9'; at += 1) {
    value = (Math.imul(value, 10) + (text.charCodeAt(at) - 48)) | 0;
  }
  return negative ? (-value) | 0 : value;
}

// The double nearest to mantissa * 2^exponent (mantissa a BigInt above 0),
// halfway cases to even, subnormals and overflow included.
function scaledDouble(mantissa, exponent) {
  const bits = mantissa.toString(2).length;
  // The value is in [2^(top), 2^(top + 1)).
  const top = bits - 1 + exponent;
  if (top > 1023) {
    return Infinity;
  }
  // Bits kept: 53, fewer below the normal range; the lowest kept bit is 2^lowest.
  const lowest = Math.max(top - 52, -1074);
  const drop = lowest - exponent;
  let kept = mantissa;
  if (drop > 0) {
    const unit = 1n << BigInt(drop);
    kept = mantissa >> BigInt(drop);
    const rest = mantissa & (unit - 1n);
    const half = unit >> 1n;
    if (rest > half || (rest === half && (kept & 1n) === 1n)) {
      kept += 1n;
    }
  } else if (drop < 0) {
    kept = mantissa << BigInt(-drop);
  }
  // kept has at most 54 bits and lowest is at least -1074: the product is exact.
  return Number(kept) * 2 ** lowest;
}

const DECIMAL = /^([+-]?)((?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)/;
const HEXADECIMAL = /^([+-]?)0[xX]([0-9a-fA-F]*)(?:\.([0-9a-fA-F]*))?(?:[pP]([+-]?\d+))?/;
const INFINITY = /^([+-]?)inf(?:inity)?/i;
const NOT_A_NUMBER = /^([+-]?)nan(?:\([0-9A-Za-z_]*\))?/i;

// atof as the tool reads it (the C library's strtod): white space, then a
// decimal or hexadecimal number, an infinity or a NaN; the rest is ignored,
// and no number gives 0.
export function readReal(text) {
  const rest = text.slice(SPACE.exec(text)[0].length);
  let match = HEXADECIMAL.exec(rest);
  if (match && (match[2] + (match[3] ?? '')).length > 0) {
    const digits = match[2] + (match[3] ?? '');
    let exponent = -4 * (match[3] ?? '').length;
    if (match[4] !== undefined) {
      // Far beyond the range the value is 0 or infinity whatever the digits.
      exponent += Math.max(-100000, Math.min(100000, Number(match[4])));
    }
    const mantissa = BigInt('0x' + digits);
    const magnitude = mantissa === 0n ? 0 : scaledDouble(mantissa, exponent);
    return match[1] === '-' ? -magnitude : magnitude;
  }
  match = DECIMAL.exec(rest);
  if (match) {
    // JavaScript reads a decimal number to the nearest double, as strtod does.
    const magnitude = Number(match[2]);
    return match[1] === '-' ? -magnitude : magnitude;
  }
  match = INFINITY.exec(rest);
  if (match) {
    return match[1] === '-' ? -Infinity : Infinity;
  }
  match = NOT_A_NUMBER.exec(rest);
  if (match) {
    return NaN;
  }
  return 0;
}

// The tool's own defaults beside the library's (align, min, max, minstrlen,
// smallfloat), which the page takes from the WebAssembly module.
export function defaultsWith(library) {
  return { swap: false, length: 1024, ...library };
}

export const SECTION_OPTIONS = ['int', 'float', 'double', 'string'];

// The tool's largest length: its -length is a 32-bit integer.
export const LONGEST = 2147483647;

// The settings of a run from the form's texts and boxes: {int, float, double,
// string, all, swap, align, length, min, max, smallfloat, minstrlen, whole},
// texts for the numbers. The sections are the chosen ones, all four when
// "all" or none is chosen; length is the form's, or the file's size with
// `whole`, whatever it is (the tool's own length stops at LONGEST).
export function settingsOf(form, fileSize) {
  const chosen = SECTION_OPTIONS.filter((name) => form[name]);
  const all = form.all || chosen.length === 0;
  const settings = {
    swap: Boolean(form.swap),
    align: readInteger(form.align),
    length: form.whole ? (fileSize ?? 0) : readInteger(form.length),
    min: readInteger(form.min),
    max: readInteger(form.max),
    smallfloat: readReal(form.smallfloat),
    minstrlen: readInteger(form.minstrlen),
  };
  for (const name of SECTION_OPTIONS) {
    settings[name] = all || chosen.includes(name);
  }
  return settings;
}

// A real number as text that the C library reads back to the same double.
export function realText(value) {
  if (Number.isNaN(value)) {
    return 'nan';
  }
  if (value === Infinity || value === -Infinity) {
    return value > 0 ? 'inf' : '-inf';
  }
  return Object.is(value, -0) ? '-0' : String(value);
}

// A word for a POSIX shell: as it is when every character is one that no
// shell treats specially, else in single quotes, each ' in it written '\''.
export function shellWord(word) {
  if (/^[A-Za-z0-9_.,+:@%/-]+$/.test(word)) {
    return word;
  }
  return `'${word.replaceAll("'", "'\\''")}'`;
}

// The name of the file as the tool is to be given it: a name that starts
// with '-' as ./NAME, which the tool can't take for one of its options.
export function fileArgument(name) {
  return name.startsWith('-') ? `./${name}` : name;
}

// The options that make the tool print the same report for these settings:
// the chosen sections (none when all four), then every value that is not the
// default (`defaults`, from defaultsWith).
export function commandOptions(settings, defaults) {
  const options = [];
  if (!SECTION_OPTIONS.every((name) => settings[name])) {
    options.push(...SECTION_OPTIONS.filter((name) => settings[name]).map((name) => `-${name}`));
  }
  if (settings.swap) {
    options.push('-swap');
  }
  for (const name of ['align', 'length', 'min', 'max']) {
    if (settings[name] !== defaults[name]) {
      options.push(`-${name}`, String(settings[name]));
    }
  }
  if (!Object.is(settings.smallfloat, defaults.smallfloat)) {
    options.push('-smallfloat', realText(settings.smallfloat));
  }
  if (settings.minstrlen !== defaults.minstrlen) {
    options.push('-minstrlen', String(settings.minstrlen));
  }
  return options;
}

// The command a shell user types for this report, the file being `name` in
// the current directory; where no command gives it (a length beyond the
// tool's), a sentence that says so.
export function commandLine(settings, name, defaults) {
  if (settings.length > LONGEST) {
    return `No command line: the tool reads at most ${LONGEST.toLocaleString('en')} bytes ` +
      `(-length ${LONGEST}), and this report is of all ${settings.length.toLocaleString('en')} ` +
      `bytes of ${name}.`;
  }
  return ['tovrakel', ...commandOptions(settings, defaults), fileArgument(name)].map(shellWord).join(' ');
}
