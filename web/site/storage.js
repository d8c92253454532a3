// The reports' files in the origin's private storage: a folder a scan, named
// report-..., locked (Web Locks) while the page that made it uses it, so that
// another page's sweep leaves it alone. A folder outlives a page closed
// before it could remove it, until the next page's sweep.

const PREFIX = 'report-';
// Workers that wrote a folder's files close them as they end: a folder still
// open is tried again this often, this many times.
const REMOVE_AGAIN_MS = 200;
const REMOVE_TRIES = 10;

// Whether this page has the origin's private storage and its locks (a secure
// context has them); its workers may still lack the files' sync access.
export function filesAvailable() {
  return Boolean(navigator.storage && navigator.storage.getDirectory && navigator.locks);
}

// A name for a new folder.
export function folderName() {
  const random = Math.floor(Math.random() * 2 ** 32).toString(36);
  return `${PREFIX}${Date.now().toString(36)}-${random}`;
}

// The folder `name`, held: {name, granted (a promise, settled once this page
// holds its lock), remove()}. remove() removes the folder and lets go of it.
export function holdFolder(name) {
  let letGo;
  const held = new Promise((resolve) => { letGo = resolve; });
  const granted = new Promise((resolve, reject) => {
    navigator.locks.request(name, () => {
      resolve();
      return held;
    }).catch(reject);
  });
  let removing = null;
  const remove = () => {
    removing = removing || granted.then(() => removeFolder(name)).catch(() => {}).finally(letGo);
    return removing;
  };
  return { name, granted, remove };
}

async function removeFolder(name) {
  const root = await navigator.storage.getDirectory();
  for (let tries = 1; ; tries += 1) {
    try {
      await root.removeEntry(name, { recursive: true });
      return;
    } catch (error) {
      if (error.name === 'NotFoundError' || tries === REMOVE_TRIES) {
        return;
      }
    }
    await new Promise((resolve) => setTimeout(resolve, REMOVE_AGAIN_MS));
  }
}

// Removes the folders that no page holds.
export async function sweepFolders() {
  const root = await navigator.storage.getDirectory();
  const names = [];
  for await (const name of root.keys()) {
    if (name.startsWith(PREFIX)) {
      names.push(name);
    }
  }
  for (const name of names) {
    await navigator.locks.request(name, { ifAvailable: true }, async (lock) => {
      if (lock) {
        await root.removeEntry(name, { recursive: true }).catch(() => {});
      }
    });
  }
}

