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

// The programs and the worker's script: { modules, workerUrl, readerSource }. Throws with
// what could not be loaded.
export async function loadPrograms() {
  const inline = (id) => document.getElementById(id);
  const modules = {};
  if (inline('quorlen-worker-source')) {
    for (const name of Object.keys(programNames)) {
      modules[name] = await WebAssembly.compile(fromBase64(inline(`${name}-wasm`).textContent));
    }
    const source = inline('quorlen-worker-source').textContent;
    return {
      modules,
      workerUrl: URL.createObjectURL(new Blob([source], { type: 'text/javascript' })),
      readerSource: inline('quorlen-reader-source').textContent,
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
  return { modules, workerUrl: 'quorlen-worker.js', readerSource: null };
}

// Runs jobs on `programs`; `onMemory(job, taken)` hears what each job's program took.
// Each job's worker is started (and set up) before the job, so that it is ready when the
// job comes. Creating the first worker throws where the page may start none.
export function jobRunner(programs, { readHere, onMemory }) {
  const startWorker = () => {
    const worker = new Worker(programs.workerUrl);
    worker.postMessage({ type: 'setup', modules: programs.modules,
                         readerSource: programs.readerSource });
    return worker;
  };
  let nextWorker = startWorker();
  const workers = new Set();

  // Resolves with the job's result; rejects with the worker's failure. `name` is the job's
  // name in the memory figures.
  function run(job, file, args, onProgress = () => {}, name = job) {
    return new Promise((resolve, reject) => {
      const worker = nextWorker;
      nextWorker = startWorker();
      workers.add(worker);
      const end = () => {
        worker.terminate();
        workers.delete(worker);
      };
      worker.onmessage = ({ data }) => {
        if (data.type === 'progress') {
          onProgress(data.value);
          return;
        }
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
    for (const worker of workers) worker.terminate();
    workers.clear();
  }
  return { run, stopAll };
}
