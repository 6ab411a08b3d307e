// The page's worker: runs quorlen and quorlen-check, compiled to WebAssembly, on the chosen
// file, so that the page never waits. Each run gets a fresh instance of its program: the
// programs end with exit(), and a fresh instance also gives its memory back when dropped.
// The file is read where it lies, in slices; nothing is sent anywhere.
'use strict';

importScripts('quorlen-web.js', 'quorlen-check-web.js');

const programs = {
  quorlen: { factory: createQuorlen, wasm: 'quorlen-web.wasm' },
  'quorlen-check': { factory: createQuorlenCheck, wasm: 'quorlen-check-web.wasm' },
};

// Where the browser can suspend WebAssembly while a promise settles, the program waits
// inside its reads for slices that helpers read ahead on threads of their own; elsewhere it
// reads each slice itself, synchronously.
// The page may ask for the synchronous reads anyway (its address ending in ?read-here).
const canSuspend = typeof WebAssembly.Suspending === 'function' &&
                   typeof WebAssembly.promising === 'function' && typeof Worker === 'function';
let readAhead = canSuspend;

// Each synchronous read of a slice costs some milliseconds besides its bytes, so a program
// that reads for itself takes large slices, yet well within the memory that the page may
// take besides the samples.
const ownSliceSize = 32 << 20;
// Read ahead by helpers: this many slices of this size are on their way at most, besides
// the one in use.
const sliceSize = 4 << 20;
const slicesAhead = 3;

// An error number the programs know as an input/output error.
const ioError = 29;

const compiled = {};

async function wasmBytes(file) {
  try {
    const response = await fetch(file);
    if (response.ok) return await response.arrayBuffer();
  } catch (e) {
    // Some browsers refuse fetch on file:// pages but still read the file this way.
  }
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', file);
    request.responseType = 'arraybuffer';
    request.onload = () => (request.response ? resolve(request.response) : reject(new Error(file)));
    request.onerror = () => reject(new Error('cannot load ' + file));
    request.send();
  });
}

function compile(name) {
  if (!compiled[name]) {
    compiled[name] = wasmBytes(programs[name].wasm).then((bytes) => WebAssembly.compile(bytes));
  }
  return compiled[name];
}

// Bytes [start, end) of the file read here and now, or null where it cannot be read
// (changed or gone, say).
function readSliceNow(file, start, end) {
  try {
    return new Uint8Array(new FileReaderSync().readAsArrayBuffer(file.slice(start, end)));
  } catch (error) {
    return null;
  }
}

// The file's bytes in slices read here, one at a time, when the program reaches them.
function ownSlices(file, onRead) {
  let cache = new Uint8Array(0);
  let cacheStart = 0;
  return {
    waitFor: () => null,
    bytesAt(position) {
      if (position < cacheStart || position >= cacheStart + cache.length) {
        cache = new Uint8Array(0);  // let the last slice go before reading the next
        const bytes = readSliceNow(file, position, Math.min(file.size, position + ownSliceSize));
        if (bytes === null) return null;
        cache = bytes;
        cacheStart = position;
        onRead(position);
      }
      return cache.subarray(position - cacheStart);
    },
    held: () => cache.length,
    close() {},
  };
}

// The file's bytes in slices that helpers read ahead, each handed over without a copy.
// `waitFor(position)` gives a promise when the slice holding position is still on its way.
function helperSlices(file, onRead) {
  const count = Math.ceil(file.size / sliceSize);
  const helpers = [];
  const arrived = new Map();  // slice index -> its bytes (null where reading failed)
  const pending = new Set();  // slices asked for and not yet arrived
  const waiting = new Map();  // slice index -> what to call when it arrives
  let asked = 0;
  const spare = [];            // blocks of slices used up, to be read into again
  let current = -1;
  let cache = new Uint8Array(0);
  let unreadable = false;  // the slice in use could not be read

  // The most bytes of the file held here and on their way at once.
  let mostHeld = 0;
  const noteHeld = () => {
    let held = cache.buffer.byteLength + pending.size * sliceSize;
    for (const bytes of arrived.values()) held += bytes ? bytes.buffer.byteLength : 0;
    for (const block of spare) held += block.byteLength;
    mostHeld = Math.max(mostHeld, held);
  };
  const receive = (index, bytes, length) => {
    pending.delete(index);
    arrived.set(index, bytes ? new Uint8Array(bytes, 0, length) : null);
    noteHeld();
    const wake = waiting.get(index);
    if (wake) {
      waiting.delete(index);
      wake();
    }
  };
  for (const helper of readers.slice(0, Math.max(1, Math.min(slicesAhead, count)))) {
    helper.onmessage = ({ data }) => receive(data.index, data.bytes, data.length);
    helpers.push(helper);
  }
  // When a helper stops, this worker reads what was on its way, and all that follows.
  whenReadersStop = () => {
    for (const index of [...pending]) {
      pending.delete(index);
      const wake = waiting.get(index);
      waiting.delete(index);
      if (wake) wake();
    }
  };
  // Has slices first to last asked for where they are neither here nor on their way.
  const ask = (first, last) => {
    if (readersStopped) return;
    for (let index = first; index <= Math.min(last, count - 1); ++index) {
      if (arrived.has(index) || pending.has(index)) continue;
      pending.add(index);
      const start = index * sliceSize;
      const block = spare.pop();
      helpers[asked++ % helpers.length].postMessage(
          { file, index, start, end: Math.min(file.size, start + sliceSize), block },
          block ? [block] : []);
    }
  };
  const use = (index) => {
    for (const other of [...arrived.keys()]) if (other <= index) arrived.delete(other);
    current = index;
    ask(index + 1, index + slicesAhead);
    noteHeld();
    onRead(index * sliceSize);
  };
  ask(0, slicesAhead - 1);
  return {
    waitFor(position) {
      const index = Math.floor(position / sliceSize);
      if (position >= file.size || index === current || arrived.has(index)) return null;
      ask(index, index + slicesAhead - 1);
      if (!pending.has(index)) return null;
      return new Promise((resolve) => waiting.set(index, resolve));
    },
    bytesAt(position) {
      const index = Math.floor(position / sliceSize);
      if (index !== current) {
        let bytes = arrived.get(index);
        if (bytes === undefined) {
          // Not read ahead (a read that did not wait, or the helpers stopped): read here.
          const start = index * sliceSize;
          bytes = readSliceNow(file, start, Math.min(file.size, start + sliceSize));
        }
        unreadable = bytes === null;
        if (cache.buffer.byteLength === sliceSize) spare.push(cache.buffer);
        cache = bytes || new Uint8Array(0);
        use(index);
      }
      if (unreadable) return null;
      return cache.subarray(position - current * sliceSize);
    },
    held: () => mostHeld,
    close() {
      for (const helper of helpers) helper.terminate();
    },
  };
}

// A new instance of the program with `file` at /run/NAME, its standard output and error
// collected as bytes, and `onRead(position)` told as the reading moves on. Files the
// program writes are kept in one block each, grown by doubling (and a WAV file made as
// large as its header says at once), so that no write copies all that came before.
async function instance(name, file, onRead) {
  const wasmModule = await compile(name);
  const slices = readAhead ? helperSlices(file, onRead) : ownSlices(file, onRead);
  let FS = null;
  const streamOf = (descriptor) => {
    try {
      return FS && FS.getStream(descriptor);
    } catch (e) {
      return null;
    }
  };
  const module = await programs[name].factory({
    instantiateWasm(imports, receive) {
      let given = imports;
      if (readAhead) {
        // A read of the file waits, suspended, for a slice still on its way.
        given = {};
        for (const [space, functions] of Object.entries(imports)) given[space] = { ...functions };
        for (const wanted of WebAssembly.Module.imports(wasmModule)) {
          if (wanted.name !== 'fd_read') continue;
          const read = imports[wanted.module].fd_read;
          given[wanted.module].fd_read = new WebAssembly.Suspending((descriptor, ...rest) => {
            const stream = streamOf(descriptor);
            const wait = stream && stream.node.contents === file ? slices.waitFor(stream.position)
                                                                 : null;
            return wait ? wait.then(() => read(descriptor, ...rest)) : read(descriptor, ...rest);
          });
        }
      }
      WebAssembly.instantiate(wasmModule, given).then((made) => receive(made, wasmModule));
      return {};
    },
    print() {},
    printErr() {},
  });
  FS = module.FS;
  FS.mkdir('/in');
  FS.mount(module.WORKERFS, { files: [file] }, '/in');
  FS.mkdir('/run');
  FS.symlink('/in/' + file.name, '/run/' + file.name);
  FS.chdir('/run');

  module.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    if (position >= stream.node.contents.size) return 0;
    const bytes = slices.bytesAt(position);
    if (bytes === null) throw new FS.ErrnoError(ioError);
    const count = Math.min(length, bytes.length);
    buffer.set(bytes.subarray(0, count), offset);
    return count;
  };

  const written = FS.lookupPath('/run').node.mount.type;
  const open = FS.open;
  FS.open = function (...args) {
    const stream = open.apply(this, args);
    if (FS.isFile(stream.node.mode) && stream.node.mount && stream.node.mount.type === written) {
      stream.stream_ops = { ...stream.stream_ops, write: writeInOneBlock };
    }
    return stream;
  };

  const output = { out: [], err: [] };
  for (const [descriptor, sink] of [[1, output.out], [2, output.err]]) {
    const stream = FS.getStream(descriptor);
    stream.tty = undefined;  // a plain stream, as when the output goes to a file
    stream.stream_ops = Object.assign({}, stream.stream_ops, {
      write(s, buffer, offset, length) {
        sink.push(buffer.slice(offset, offset + length));
        return length;
      },
    });
  }
  running = { module, output, slices };
  return running;
}

// The memory the job's program took: its WebAssembly memory (which never shrinks), the
// most of the file held at once, the files it wrote and its output. What the collector
// has yet to take back is not counted.
let running = null;
function memoryTaken() {
  if (!running) return {};
  const { module, output, slices } = running;
  const taken = { module: module.HEAPU8.length, slices: slices.held(), files: 0, output: 0 };
  for (const entry of module.FS.readdir('/run')) {
    const node = module.FS.lookupPath('/run/' + entry, { follow: false }).node;
    if (module.FS.isFile(node.mode) && node.contents) taken.files += node.contents.length;
  }
  for (const chunk of [...output.out, ...output.err]) taken.output += chunk.length;
  return taken;
}

// The length a RIFF file's first bytes give for the whole file, or 0. The bytes come as
// signed values (the module's memory seen as Int8Array).
function riffLength(buffer, offset, length) {
  const byte = (i) => buffer[offset + i] & 0xFF;
  if (length < 8 || byte(0) !== 0x52 || byte(1) !== 0x49 || byte(2) !== 0x46 || byte(3) !== 0x46) {
    return 0;  // not "RIFF"
  }
  return 8 + byte(4) + byte(5) * 2 ** 8 + byte(6) * 2 ** 16 + byte(7) * 2 ** 24;
}

function writeInOneBlock(stream, buffer, offset, length, position) {
  if (length === 0) return 0;
  const node = stream.node;
  const end = position + length;
  const room = node.contents ? node.contents.length : 0;
  if (room < end) {
    const announced = position === 0 ? riffLength(buffer, offset, length) : 0;
    const grown = new Uint8Array(announced >= end ? announced : Math.max(end, 2 * room, 256));
    if (node.contents) grown.set(node.contents.subarray(0, node.usedBytes));
    node.contents = grown;
  }
  node.contents.set(buffer.subarray(offset, offset + length), position);
  node.usedBytes = Math.max(node.usedBytes, end);
  node.timestamp = Date.now();
  return length;
}

// The program's arguments in its memory, as a C program's main takes them.
function argumentVector(module, args) {
  const all = ['./this.program', ...args];
  const pointers = all.map((argument) => module.allocateUTF8(argument));
  const vector = module._malloc(4 * (all.length + 1));
  pointers.forEach((pointer, i) => (module.HEAP32[(vector >> 2) + i] = pointer));
  module.HEAP32[(vector >> 2) + all.length] = 0;
  return vector;
}

// Calls the export `name` of the instance's module; where reads may wait, the call is one
// that may be suspended. A program's exit() ends it with its status.
async function call({ module, slices }, name, args) {
  try {
    if (!readAhead) return module[`_${name}`](...args);
    return await WebAssembly.promising(module.asm[name])(...args);
  } catch (error) {
    if (error && error.name === 'ExitStatus') return error.status;
    throw error;
  } finally {
    slices.close();
  }
}

function joined(chunks) {
  const length = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

const utf8 = new TextDecoder();

async function run(name, file, args, onRead) {
  const started = await instance(name, file, onRead);
  const { module, output } = started;
  const status = await call(started, 'main', [args.length + 1, argumentVector(module, args)]);
  return { module, status, out: output.out, err: utf8.decode(joined(output.err)) };
}

// One job a worker: the page starts a worker for each, and ends it when it has answered, so
// that the memory of each program goes back at once.
const jobs = {
  // The conversion: the report line, the message and the WAV file as quorlen makes them.
  async convert(file, args, onRead) {
    const converted = await run('quorlen', file, [file.name, ...args], onRead);
    const FS = converted.module.FS;
    let wav = null;
    let wavName = '';
    for (const entry of FS.readdir('/run')) {
      if (entry === '.' || entry === '..' || entry === file.name) continue;
      const node = FS.lookupPath('/run/' + entry).node;
      if (!FS.isFile(node.mode)) continue;
      wavName = entry;
      // The file's own storage, handed over without a copy.
      wav = node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
    }
    return [{
      report: utf8.decode(joined(converted.out)),
      message: converted.err,
      status: converted.status,
      wavName,
      wav,
    }, wav && wav.byteLength > 0 ? [wav.buffer] : []];
  },

  // The time steps, read as the converter reads them.
  async steps(file, args, onRead) {
    const started = await instance('quorlen', file, onRead);
    const { module } = started;
    const name = module.allocateUTF8(file.name);
    const countsAt = module._malloc(12);
    const table = await call(started, 'quorlenTimeSteps',
                             [name, countsAt, countsAt + 4, countsAt + 8]);
    const [count, blockCount, perBlock] = module.HEAP32.subarray(countsAt >> 2, (countsAt >> 2) + 3);
    // The steps come in blocks, all full but the last.
    const steps = new Float32Array(count);
    for (let b = 0, at = 0; b < blockCount; ++b) {
      const length = b + 1 < blockCount ? perBlock : count - at;
      const block = module.HEAPU32[(table >> 2) + b];
      steps.set(new Float32Array(module.HEAPF32.buffer, block, length), at);
      at += length;
    }
    return [{ steps }, [steps.buffer]];
  },

  // The check (what quorlen makes of the export, and what is wrong with it), or a repair.
  async check(file, args, onRead) {
    const checked = await run('quorlen-check', file, [...args, file.name], onRead);
    return [{
      out: checked.out,
      outLength: checked.out.reduce((sum, chunk) => sum + chunk.length, 0),
      message: checked.err,
      status: checked.status,
    }, checked.out.map((chunk) => chunk.buffer)];
  },
};

onmessage = async ({ data }) => {
  const { job, file, args, readHere } = data;
  readAhead = canSuspend && readers.length > 0 && !readersStopped && !readHere;
  let lastReport = 0;
  const onRead = (position) => {
    const now = Date.now();
    if (now - lastReport < 50) return;
    lastReport = now;
    postMessage({ type: 'progress', value: position / Math.max(1, file.size) });
  };
  try {
    const [result, transfer] = await jobs[job](file, args, onRead);
    result.memory = memoryTaken();
    postMessage({ type: 'result', result }, transfer);
  } catch (error) {
    postMessage({ type: 'failed', message: String((error && error.message) || error) });
  }
};

// The worker is started before its job comes: the programs are compiled and the readers
// started while the page waits for a file.
// A reader that stops (its script not loaded, say) leaves the reading to this worker.
let readersStopped = false;
let whenReadersStop = () => {};
function startReaders() {
  try {
    return Array.from({ length: slicesAhead }, () => {
      const reader = new Worker('quorlen-reader.js');
      reader.addEventListener('error', (event) => {
        event.preventDefault();
        readersStopped = true;
        whenReadersStop();
      });
      return reader;
    });
  } catch (error) {
    return [];  // no workers here: the programs read for themselves
  }
}
const readers = canSuspend ? startReaders() : [];
for (const name of Object.keys(programs)) compile(name).catch(() => {});
