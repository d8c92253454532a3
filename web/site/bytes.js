// The hex view of a find: rows of sixteen bytes with the find's bytes marked,
// and the find's first bytes read as numbers in both byte orders.

const hex2 = (byte) => byte.toString(16).padStart(2, '0');

// Rows for bytes that start at file offset `base`: each a list of pieces
// {text, find}, find being true for the bytes from `offset` on for `length`.
export function hexRows(bytes, base, offset, length) {
  const rows = [];
  const inFind = (at) => at >= offset && at < offset + length;
  for (let start = 0; start < bytes.length; start += 16) {
    const pieces = [{ text: `${(base + start).toString(16).padStart(8, '0')}  `, find: false }];
    const push = (text, find) => {
      const last = pieces[pieces.length - 1];
      if (last.find === find) {
        last.text += text;
      } else {
        pieces.push({ text, find });
      }
    };
    const end = Math.min(start + 16, bytes.length);
    for (let i = start; i < start + 16; i += 1) {
      const at = base + i;
      if (i < end) {
        // The blank after a byte is marked with it when the next byte is too.
        push(hex2(bytes[i]), inFind(at));
        push(' ', inFind(at) && inFind(at + 1) && i + 1 < start + 16);
      } else {
        push('   ', false);
      }
    }
    push(' ', false);
    for (let i = start; i < end; i += 1) {
      const byte = bytes[i];
      push(byte >= 0x20 && byte <= 0x7e ? String.fromCharCode(byte) : '.', inFind(base + i));
    }
    rows.push(pieces);
  }
  return rows;
}

// The shortest decimal text that reads back as the same float.
export function floatText(value) {
  if (!Number.isFinite(value) || value === 0) {
    return Object.is(value, -0) ? '-0' : String(value);
  }
  for (let digits = 1; digits < 9; digits += 1) {
    const text = value.toPrecision(digits);
    if (Math.fround(Number(text)) === value) {
      return String(Number(text));
    }
  }
  return String(Number(value.toPrecision(9)));
}

const realText = (value) => (Object.is(value, -0) ? '-0' : String(value));

// {type, little, big} for int32, float32 and float64, each as text; "—" where
// fewer bytes are left.
export function valueRows(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const read = (width, get, text) => (bytes.length < width
    ? { little: '—', big: '—' }
    : { little: text(get(true)), big: text(get(false)) });
  return [
    { type: 'int32', ...read(4, (little) => view.getInt32(0, little), String) },
    { type: 'float32', ...read(4, (little) => view.getFloat32(0, little), floatText) },
    { type: 'float64', ...read(8, (little) => view.getFloat64(0, little), realText) },
  ];
}
