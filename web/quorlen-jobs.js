// The page's jobs: the two programs compiled once, and each job run in a Web Worker of its
// own, ended as soon as it has answered so that its memory goes back at once. Served, the
// worker, the reader and the .wasm files are files beside the page; in the one-file page
// (quorlen.html) they are inside it, and the workers start from Blob URLs.

const programNames = { quorlen: 'quorlen-web.wasm', 'quorlen-check': 'quorlen-check-web.wasm' };

function fromBase64(text) {
  const characters = atob(text.trim());
  const bytes = new Uint8Array(characters.length);
  for (let i = 0; i < characters.length; ++i) bytes[i] = characters.charCodeAt(i);
  return bytes;
}

// The programs and the workers' scripts: { modules, workerUrl, readerUrl }. Throws with
// what could not be loaded.
export async function loadPrograms() {
  const inline = (id) => document.getElementById(id);
  const modules = {};
  if (inline('quorlen-worker-source')) {
    for (const name of Object.keys(programNames)) {
      modules[name] = await WebAssembly.compile(fromBase64(inline(`${name}-wasm`).textContent));
    }
    const scriptUrl = (id) => URL.createObjectURL(new Blob([inline(id).textContent],
                                                           { type: 'text/javascript' }));
    return {
      modules,
      workerUrl: scriptUrl('quorlen-worker-source'),
      readerUrl: scriptUrl('quorlen-reader-source'),
    };
  }
  for (const [name, file] of Object.entries(programNames)) {
    let response;
    try {
      response = await fetch(file);
    } catch (error) {
      throw new Error(`cannot load ${file}: ${error.message}`);
    }
    if (!response.ok) throw new Error(`cannot load ${file}: ${response.status} ${response.statusText}`);
    modules[name] = await WebAssembly.compile(await response.arrayBuffer());
  }
  return { modules, workerUrl: 'quorlen-worker.js', readerUrl: 'quorlen-reader.js' };
}

// Where the browser can suspend WebAssembly while a promise settles, each job's worker has
// helpers that read the file ahead, each on a thread of its own. The page starts them, not
// the worker (Firefox can stall for good a worker that starts a worker while another
// worker does the same), and hands the worker's asks to them and their slices back, each
// moved, not copied: over channels of their own (MessageChannel) between the helpers and
// the worker, Firefox took twice as long to convert.
const canSuspend = typeof WebAssembly.Suspending === 'function' &&
                   typeof WebAssembly.promising === 'function';
const readersPerJob = 3;

// A job's worker, set up with the programs and its readers: { worker, readers }. A reader
// that stops (its script not loaded, say) leaves the reading to the worker.
function startJobWorker(programs, withReaders) {
  const worker = new Worker(programs.workerUrl);
  const readers = [];
  for (let i = 0; withReaders && i < readersPerJob; ++i) {
    const reader = new Worker(programs.readerUrl);
    reader.onmessage = ({ data }) =>
      worker.postMessage({ type: 'slice', ...data }, data.bytes ? [data.bytes] : []);
    reader.addEventListener('error', (event) => {
      event.preventDefault();
      worker.postMessage({ type: 'readers-stopped' });
    });
    readers.push(reader);
  }
  worker.addEventListener('message', ({ data }) => {
    if (data.type !== 'read') return;
    readers[data.reader].postMessage(data.ask, data.ask.block ? [data.ask.block] : []);
  });
  worker.postMessage({ type: 'setup', modules: programs.modules, readers: readers.length });
  return { worker, readers };
}

// Runs jobs on `programs`; `onMemory(job, taken)` hears what each job's program took.
// Each job's worker is started (and set up) before the job, so that it is ready when the
// job comes. Creating the first worker throws where the page may start none.
export function jobRunner(programs, { readHere, onMemory }) {
  const startWorker = () => startJobWorker(programs, canSuspend && !readHere);
  let nextWorker = startWorker();
  const workers = new Set();
  const stop = ({ worker, readers }) => {
    worker.terminate();
    for (const reader of readers) reader.terminate();
  };

  // Resolves with the job's result; rejects with the worker's failure. `name` is the job's
  // name in the memory figures.
  function run(job, file, args, onProgress = () => {}, name = job) {
    return new Promise((resolve, reject) => {
      const started = nextWorker;
      const { worker } = started;
      nextWorker = startWorker();
      workers.add(started);
      const end = () => {
        stop(started);
        workers.delete(started);
      };
      worker.onmessage = ({ data }) => {
        if (data.type === 'progress') {
          onProgress(data.value);
          return;
        }
        if (data.type === 'read') return;  // an ask for its readers
        end();
        if (data.type === 'result') {
          onMemory(name, data.result.memory);
          resolve(data.result);
        } else {
          reject(new Error(data.message));
        }
      };
      worker.onerror = (event) => {
        end();
        reject(new Error(event.message || 'the worker stopped'));
      };
      worker.postMessage({ job, file, args, readHere });
    });
  }

  // Ends every job still running.
  function stopAll() {
    for (const started of workers) stop(started);
    workers.clear();
  }
  return { run, stopAll };
}
