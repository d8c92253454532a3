// The page reads option texts as the tool does (its own conversions, run
// natively), and the command line it shows reads back to the same settings.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import test from 'node:test';

import {
  commandLine, commandOptions, defaultsWith, readInteger, readReal, realText, settingsOf,
} from '../../web/site/options.js';
import { SITE, TOOL } from './harness.mjs';

const require = createRequire(import.meta.url);
const module = await require(path.join(SITE, 'tovrakel.js'))();
// The page's defaults, as it takes them from the module.
const DEFAULTS = defaultsWith(require(path.join(SITE, 'scan.js')).defaults(module));

const READ_VALUES = path.join(path.dirname(TOOL), 'read_values');

function toolReads(texts) {
  const lines = execFileSync(READ_VALUES, texts).toString().trimEnd().split('\n');
  return lines.map((line) => {
    const [integer, bits] = line.split(' ');
    const view = new DataView(new ArrayBuffer(8));
    view.setBigUint64(0, BigInt(`0x${bits}`));
    return { integer: Number(integer), real: view.getFloat64(0) };
  });
}

const TEXTS = [
  '', '0', '7', '-7', '+7', ' 7', '\t\n\v\f\r 7', '12abc', 'abc', '--7', '+-7', '- 7', '2147483647',
  '2147483648', '-2147483648', '-2147483649', '4294967297', '99999999999999999999', '0x1f',
  '007', '1e3', '1.5', '.5', '5.', '-.5e-3', '2.5e-3', '1e999', '-1e999', '1e-400', '4.9e-324',
  '2.4703282292062328e-324', '2.4703282292062327e-324', '1.7976931348623157e308',
  '1.7976931348623158e308', '1.7976931348623159e308', '0.1', '123456789012345678901234567890',
  '0x', '0x.', '0x1p-3', '0X1P+3', '-0x1.8p1', '0x.8', '0x1p-1074', '0x1p-1075', '0x3p-1076',
  '0x1.fffffffffffff8p1023', '0x1.fffffffffffff7p1023', '0x123456789abcdef0123p0', '0x1p99999',
  '0x1e', '0x1e+3', 'inf', '-INF', 'infinity', 'Infinit', 'nan', '-nan', 'NaN(123)', 'nanx',
  'in', '1e', '1e+', '1e+5x', '-0', '-0.0', '+.e3', '3.14159265358979323846264338327950288',
  '0.000000000000000000000000000000000000000000001', '1_000', '١٢', '\u00a07',
];

test('integer and real texts read as the tool reads them', () => {
  const reads = toolReads(TEXTS);
  TEXTS.forEach((text, i) => {
    assert.equal(readInteger(text), reads[i].integer, `integer ${JSON.stringify(text)}`);
    const real = readReal(text);
    if (Number.isNaN(reads[i].real)) {
      assert.ok(Number.isNaN(real), `real ${JSON.stringify(text)}`);
    } else {
      assert.ok(Object.is(real, reads[i].real), `real ${JSON.stringify(text)}: ${real} != ${reads[i].real}`);
    }
  });
});

test('the values in the command line read back to the values used', () => {
  const values = [1e-8, 0, -0, 0.1, 5e-324, 1.7976931348623157e308, -1.5e-300, Infinity, -Infinity, NaN];
  const reads = toolReads(values.map(realText));
  values.forEach((value, i) => {
    assert.ok(Object.is(reads[i].real, value) || (Number.isNaN(value) && Number.isNaN(reads[i].real)),
      `${value} as ${realText(value)}`);
  });
});

test('the options name the chosen sections and the values that are not the defaults', () => {
  const form = {
    int: false, float: false, double: false, string: false, all: false, swap: false, whole: false,
    align: '1', length: '1024', min: '-10000000', max: '10000000', smallfloat: '1e-8', minstrlen: '3',
  };
  const cases = [
    [{}, []],
    [{ all: true, int: true }, []],
    [{ int: true, float: true, double: true, string: true }, []],
    [{ string: true, int: true }, ['-int', '-string']],
    [{ swap: true, align: '4x' }, ['-swap', '-align', '4']],
    [{ length: '2k', min: 'x', max: '4294967296' }, ['-length', '2', '-min', '0', '-max', '0']],
    [{ whole: true }, ['-length', '5000']],
    [{ smallfloat: '-0', minstrlen: '-1' }, ['-smallfloat', '-0', '-minstrlen', '-1']],
    [{ smallfloat: '0x1p-3' }, ['-smallfloat', '0.125']],
  ];
  for (const [change, options] of cases) {
    assert.deepEqual(commandOptions(settingsOf({ ...form, ...change }, 5000), DEFAULTS), options,
      JSON.stringify(change));
  }
  // The whole of a file that the tool can read whole, and of one that it can't.
  const whole = { ...form, whole: true };
  assert.equal(commandLine(settingsOf(whole, 2 ** 31 - 1), 'f', DEFAULTS), 'tovrakel -length 2147483647 f');
  assert.equal(commandLine(settingsOf(whole, 2 ** 31), 'f', DEFAULTS), 'No command line: the tool reads at ' +
    'most 2,147,483,647 bytes (-length 2147483647), and this report is of all 2,147,483,648 bytes of f.');
});
