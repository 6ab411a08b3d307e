// The page's worker: runs quorlen and quorlen-check, compiled to WebAssembly, on the chosen
// file, so that the page never waits. Each job gets a fresh instance of its program: the
// programs end with exit(), and a fresh instance also gives its memory back when dropped.
// The file is read where it lies, in slices; nothing is sent anywhere. How emscripten's
// programs are started and fed is in quorlen-emscripten.js; here are the jobs and the
// slices.
//
// The page sends first { type: 'setup', modules, readers }: the compiled programs (compiled
// once by the page) and how many helpers it started to read slices ahead (none where the
// browser cannot suspend WebAssembly, or the page asks each program to read for itself);
// then one job { job, file, args, readHere }. It hands each { type: 'read', reader, ask }
// of this worker's to that helper, and each slice read back as { type: 'slice', ... };
// { type: 'readers-stopped' } says that a helper stopped.
'use strict';

// The programs' scripts and quorlen-emscripten.js come before this script in the same
// source (web/build-page.mjs joins them), served or in the one-file page.

// Where the browser can suspend WebAssembly while a promise settles, the program waits
// inside its reads for slices that helpers read ahead on threads of their own; elsewhere it
// reads each slice itself, synchronously.
const canSuspend = typeof WebAssembly.Suspending === 'function' &&
                   typeof WebAssembly.promising === 'function';

// Each synchronous read of a slice costs some milliseconds besides its bytes, so a program
// that reads for itself takes large slices, yet well within the memory that the page may
// take besides the samples.
const ownSliceSize = 32 << 20;
// Read ahead by helpers: this many slices of this size are on their way at most, besides
// the one in use.
const sliceSize = 4 << 20;
const slicesAhead = 3;

// The state of this worker, set by the setup message.
let modules = null;
let readerCount = 0;  // the helpers the page started for this worker
let sliceArrived = () => {};
let readersStopped = false;
let whenReadersStop = () => {};
let readAhead = false;
let running = null;  // the job's program, its output and its slices
let setupDone = null;
const setupGiven = new Promise((resolve) => (setupDone = resolve));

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
  const helpers = Math.max(1, Math.min(readerCount, count));
  sliceArrived = ({ index, bytes, length }) => receive(index, bytes, length);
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
      const request = { file, index, start, end: Math.min(file.size, start + sliceSize), block };
      postMessage({ type: 'read', reader: asked++ % helpers, ask: request }, block ? [block] : []);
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
      sliceArrived = () => {};
    },
  };
}

async function instance(name, file, onRead) {
  const slices = readAhead ? helperSlices(file, onRead) : ownSlices(file, onRead);
  const started = await startProgram(name, modules[name], file, slices, readAhead);
  running = { ...started, slices };
  return running;
}

// The memory the job's program took: its WebAssembly memory, the most of the file held at
// once, the files it wrote and its output. What the collector has yet to take back is not
// counted.
function memoryTaken() {
  if (!running) return {};
  return { ...programMemory(running), slices: running.slices.held() };
}

async function call(started, name, args) {
  try {
    return await callExport(started.module, name, args, readAhead);
  } finally {
    started.slices.close();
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

// Runs the program's main on the file; `before(module)`, where given, is asked first and its
// answer returned as `before`.
async function run(name, file, args, onRead, before = () => undefined) {
  const started = await instance(name, file, onRead);
  try {
    const asked = before(started.module);
    const status = await callMain(started.module, args, readAhead);
    return { module: started.module, status, out: started.output.out, before: asked,
             err: utf8.decode(joined(started.output.err)) };
  } finally {
    started.slices.close();
  }
}

// Where the samples of the converter's WAV file begin, how many frames it holds and the
// rate it plays at, as the converter's module tells from its first bytes.
function wavLayout(module, wav) {
  const length = Math.min(wav.length, 4096);
  const at = module._malloc(length);
  const answer = module._malloc(12);
  module.HEAPU8.set(wav.subarray(0, length), at);
  const known = module._quorlenWavLayout(at, length, answer, answer + 4, answer + 8);
  const [dataOffset, frames, playedRate] = module.HEAPU32.subarray(answer >> 2, (answer >> 2) + 3);
  module._free(at);
  module._free(answer);
  return known ? { dataOffset, frames, playedRate } : null;
}

// One job a worker: the page starts a worker for each, and ends it when it has answered, so
// that the memory of each program goes back at once.
const jobs = {
  // The conversion: the report line, the message and the WAV file as quorlen makes them,
  // with where its samples lie.
  async convert(file, args, onRead) {
    const converted = await run('quorlen', file, [file.name, ...args], onRead, (module) =>
      module._quorlenFrequency(textInMemory(module, file.name), textInMemory(module, args[0] || '')));
    const [written] = writtenFiles(converted.module, file.name);
    const wav = written ? written.bytes : null;
    return [{
      report: utf8.decode(joined(converted.out)),
      frequency: converted.before,
      message: converted.err,
      status: converted.status,
      wavName: written ? written.name : '',
      wav,
      layout: wav && wav.byteLength > 0 ? wavLayout(converted.module, wav) : null,
    }, wav && wav.byteLength > 0 ? [wav.buffer] : []];
  },

  // The time steps, read as the converter reads them, as deviations from the mean step in
  // ppm; a deviation within `band` ppm (what the printed digits explain) shows as 0.
  async steps(file, [band], onRead) {
    const started = await instance('quorlen', file, onRead);
    const { module } = started;
    const name = textInMemory(module, file.name);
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
    const tolerance = Number.isFinite(band) && band > 0 ? band : 0;
    let largest = 0;
    for (let i = 0; i < count; ++i) {
      const size = Math.abs(steps[i]);
      if (size > largest || Number.isNaN(size)) largest = size;
      if (size <= tolerance) steps[i] = 0;
    }
    return [{ steps, largest, band: tolerance, uniform: count > 0 && largest <= tolerance },
            [steps.buffer]];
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

  // The resample rates the check takes, exactly and as its refusal gives them, as the check's
  // module tells: the page judges its rate field by them.
  async rateLimits(file) {
    const slices = { ...ownSlices(file, () => {}), held: () => 0 };
    running = { ...(await startProgram('quorlen-check', modules['quorlen-check'], file, slices, false)), slices };
    const { module } = running;
    const at = module._malloc(32);
    module._quorlenRateLimits(at);
    const [lowest, highest, lowestShown, highestShown] = module.HEAPF64.subarray(at >> 3, (at >> 3) + 4);
    module._free(at);
    return [{ lowest, highest, lowestShown, highestShown }, []];
  },

  // The power spectrum of both channels of frames [first, last) of the WAV file `file`
  // (its samples from byte dataOffset), averaged over Hann-windowed blocks of `size`.
  async spectrum(file, [dataOffset, first, last, size], onRead) {
    // The samples are read here, piece by piece: the program only computes.
    const slices = { ...ownSlices(file, () => {}), held: () => 0 };
    running = { ...(await startProgram('quorlen', modules.quorlen, file, slices, false)), slices };
    const { module } = running;
    const spectrum = module._quorlenSpectrumStart(size);
    if (!spectrum) throw new Error('no memory for the spectrum');
    const piece = 1 << 19;  // frames read and handed over at once
    const at = module._malloc(piece * 8);
    const reader = new FileReaderSync();
    for (let frame = first; frame < last; frame += piece) {
      const count = Math.min(piece, last - frame);
      const start = dataOffset + frame * 8;
      const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(start, start + count * 8)));
      module.HEAPU8.set(bytes, at);
      module._quorlenSpectrumAdd(spectrum, at, bytes.length >> 3);
      onRead(start);
    }
    const blocksAt = module._malloc(4);
    const power = module._quorlenSpectrumPower(spectrum, blocksAt);
    const blocks = module.HEAP32[blocksAt >> 2];
    const bins = size / 2 + 1;
    const left = new Float64Array(module.HEAPF64.buffer, power, bins).slice();
    const right = new Float64Array(module.HEAPF64.buffer, power + bins * 8, bins).slice();
    module._quorlenSpectrumEnd(spectrum);
    return [{ left, right, size, blocks }, [left.buffer, right.buffer]];
  },
};

onmessage = async ({ data }) => {
  if (data.type === 'setup') {
    modules = data.modules;
    readerCount = data.readers || 0;
    setupDone();
    return;
  }
  if (data.type === 'slice') {
    sliceArrived(data);
    return;
  }
  if (data.type === 'readers-stopped') {
    // A helper that stops leaves the reading to this worker.
    readersStopped = true;
    whenReadersStop();
    return;
  }
  await setupGiven;
  const { job, file, args, readHere } = data;
  readAhead = canSuspend && readerCount > 0 && !readersStopped && !readHere;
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
