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

// Bytes read from the file at once. Each synchronous read of a slice costs some
// milliseconds besides its bytes, so the slices are large, yet well within the memory that
// the page may take besides the samples.
const sliceSize = 32 << 20;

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

// A new instance of the program with `file` at /run/NAME (read through slices of the
// Blob), its standard output and error collected as bytes, and `onRead(position)` told as
// the reading moves on.
async function instance(name, file, onRead) {
  const wasmModule = await compile(name);
  const module = await programs[name].factory({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasmModule, imports).then((made) => receive(made, wasmModule));
      return {};
    },
    print() {},
    printErr() {},
  });
  const FS = module.FS;
  FS.mkdir('/in');
  FS.mount(module.WORKERFS, { files: [file] }, '/in');
  FS.mkdir('/run');
  FS.symlink('/in/' + file.name, '/run/' + file.name);
  FS.chdir('/run');

  const reader = new FileReaderSync();
  let cache = new Uint8Array(0);
  let cacheStart = 0;
  module.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    const blob = stream.node.contents;
    if (position >= blob.size) return 0;
    if (position < cacheStart || position >= cacheStart + cache.length) {
      const end = Math.min(blob.size, position + sliceSize);
      cache = new Uint8Array(reader.readAsArrayBuffer(blob.slice(position, end)));
      cacheStart = position;
      onRead(position);
    }
    const from = position - cacheStart;
    const count = Math.min(length, cache.length - from);
    buffer.set(cache.subarray(from, from + count), offset);
    return count;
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
  return { module, output };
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
  const { module, output } = await instance(name, file, onRead);
  const status = module.callMain(args);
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
    const { module } = await instance('quorlen', file, onRead);
    const name = module.allocateUTF8(file.name);
    const countAt = module._malloc(4);
    const at = module._quorlenTimeSteps(name, countAt);
    const count = module.HEAP32[countAt >> 2];
    const steps = at === 0 ? new Float32Array(0) :
                             new Float32Array(module.HEAPF32.buffer, at, count).slice();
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
  const { job, file, args } = data;
  let lastReport = 0;
  const onRead = (position) => {
    const now = Date.now();
    if (now - lastReport < 50) return;
    lastReport = now;
    postMessage({ type: 'progress', value: position / Math.max(1, file.size) });
  };
  try {
    const [result, transfer] = await jobs[job](file, args, onRead);
    postMessage({ type: 'result', result }, transfer);
  } catch (error) {
    postMessage({ type: 'failed', message: String((error && error.message) || error) });
  }
};
