// What the web tests share: the paths, the native tool, a local server for
// the site and the system's Chromium driven by playwright-core.
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const SITE = path.join(ROOT, 'build-web/site');
export const WORK = path.join(ROOT, 'build-web/test');
export const TOOL = process.env.TOVRAKEL_BINARY || path.join(ROOT, 'build-web/native/tovrakel');
export const SAMPLE = path.join(ROOT, 'samples/sample.bin');

fs.mkdirSync(WORK, { recursive: true });

// What `tovrakel ARGS` prints, run in `cwd`: {status, output (a Buffer)}.
export function runTool(args, cwd = WORK) {
  const run = spawnSync(TOOL, args, { cwd, maxBuffer: 1 << 30 });
  if (run.error) {
    throw run.error;
  }
  return { status: run.status, output: run.stdout };
}

// Deterministic bytes: a xorshift generator seeded with `seed`.
export function seededBytes(size, seed) {
  const bytes = new Uint8Array(size);
  const words = new Uint32Array(bytes.buffer, 0, Math.floor(size / 4));
  let x = seed >>> 0 || 1;
  for (let i = 0; i < words.length; i += 1) {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    words[i] = x;
  }
  for (let i = words.length * 4; i < size; i += 1) {
    bytes[i] = (i * 151) & 0xff;
  }
  return bytes;
}

// A file in the work folder holding `bytes`.
export function workFile(name, bytes) {
  const file = path.join(WORK, name);
  fs.writeFileSync(file, bytes);
  return file;
}

export function sha256(buffer) {
  return createHash('sha256').update(buffer).digest('hex');
}

// `python3 -m http.server` on 127.0.0.1 serving the site: {url, stop()}.
export async function serveSite() {
  // Its log of requests goes to stderr, which left unread fills its pipe and
  // stops the server.
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1',
    '--directory', SITE], { stdio: ['ignore', 'pipe', 'ignore'] });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    server.stdout.on('data', (data) => {
      seen += data;
      const match = /port (\d+)/.exec(seen);
      if (match) {
        resolve(Number(match[1]));
      }
    });
    server.on('exit', (code) => reject(new Error(`http.server ended with ${code}`)));
  });
  return { url: `http://127.0.0.1:${port}/`, stop: () => server.kill() };
}

// The system's Chromium: $CHROMIUM, else chromium on PATH.
export function chromiumPath() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) {
        return candidate;
      }
    }
  }
  throw new Error('no chromium on PATH: install it or set CHROMIUM');
}

const BROWSER_ARGS = ['--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// A browser whose contexts are private windows: their storage is in memory.
export async function launchBrowser() {
  const { chromium } = await import('playwright-core');
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: BROWSER_ARGS });
}

// A browser with an ordinary profile, made afresh in the work folder `name`:
// its context (one, whose pages share the origin's storage, kept on disk).
export async function launchProfile(name) {
  const { chromium } = await import('playwright-core');
  const dir = path.join(WORK, name);
  fs.rmSync(dir, { recursive: true, force: true });
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: chromiumPath(), headless: true, args: BROWSER_ARGS, acceptDownloads: true,
  });
  // Its first, blank page: a renderer of its own.
  await Promise.all(context.pages().map((page) => page.close()));
  return context;
}

// The names in the origin's private storage of `page`.
export function storedNames(page) {
  return page.evaluate(async () => {
    const names = [];
    for await (const name of (await navigator.storage.getDirectory()).keys()) {
      names.push(name);
    }
    return names.sort();
  });
}
