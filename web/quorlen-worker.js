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

// Bytes read from the file at once: few enough calls to stay quick, little memory.
const sliceSize = 4 << 20;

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

onmessage = async ({ data }) => {
  const { file, frequency, rate } = data;
  const passes = 3;
  let pass = 0;
  let lastReport = 0;
  const onRead = (position) => {
    const now = Date.now();
    if (now - lastReport < 50) return;
    lastReport = now;
    postMessage({ type: 'progress', value: (pass + position / Math.max(1, file.size)) / passes });
  };
  try {
    // The conversion: the report line, the message and the WAV file as quorlen makes them.
    const args = frequency === '' ? [file.name] : [file.name, frequency];
    const converted = await run('quorlen', file, args, onRead);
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
    postMessage(
      {
        type: 'converted',
        report: utf8.decode(joined(converted.out)),
        message: converted.err,
        status: converted.status,
        wavName,
        wav,
      },
      wav && wav.byteLength > 0 ? [wav.buffer] : []);
    pass = 1;

    // The time steps, read as the converter reads them.
    {
      const { module } = await instance('quorlen', file, onRead);
      const name = module.allocateUTF8(file.name);
      const countAt = module._malloc(4);
      const at = module._quorlenTimeSteps(name, countAt);
      const count = module.HEAP32[countAt >> 2];
      const steps = at === 0 ? new Float32Array(0) :
                               new Float32Array(module.HEAPF32.buffer, at, count).slice();
      postMessage({ type: 'steps', steps }, [steps.buffer]);
    }
    pass = 2;

    // The check: what quorlen makes of the export, and what is wrong with it.
    const checked = await run('quorlen-check', file, ['--json', file.name], onRead);
    postMessage({
      type: 'checked',
      json: utf8.decode(joined(checked.out)),
      message: checked.err,
      status: checked.status,
    });

    // A repaired export, where the check can make one.
    const repairArgs = ['--repair'];
    if (rate !== '') repairArgs.push('--resample', rate);
    repairArgs.push(file.name);
    const repaired = await run('quorlen-check', file, repairArgs, () => {});
    const bytes = repaired.out.reduce((sum, chunk) => sum + chunk.length, 0);
    postMessage({
      type: 'repaired',
      chunks: repaired.status === 0 && bytes > 0 ? repaired.out : null,
      message: repaired.err,
    });
  } catch (error) {
    postMessage({ type: 'failed', message: String(error && error.message || error) });
  }
  postMessage({ type: 'done' });
};
