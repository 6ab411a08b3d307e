// Everything the page's worker knows of how emscripten builds the two programs: their
// factories' names, the import that reads a file (to let a read wait for the next slice),
// the file system (the chosen file mounted where it lies, reads served from slices, the
// files written kept in one block each, standard output and error collected as bytes),
// `allocateUTF8` for the arguments, and how a program's exit() ends a call. The worker
// itself deals in files, slices and jobs only.
'use strict';

// The factory of each program, as emscripten's EXPORT_NAME gives it.
const emscriptenFactories = {
  quorlen: () => createQuorlen,
  'quorlen-check': () => createQuorlenCheck,
};

// The emscripten this glue is written for: Debian's 3.1.6, whose programs give their
// exports as module.asm and export allocateUTF8 when asked (later versions rename both).
const emscriptenVersion = '3.1.6';

// Stops with what is wrong where a program was built by an emscripten that lacks them.
function checkEmscripten(module) {
  const lacking = [typeof module.asm !== 'object' && 'module.asm',
                   typeof module.allocateUTF8 !== 'function' && 'allocateUTF8'].filter(Boolean);
  if (lacking.length > 0) {
    throw new Error(`the programs were built by an emscripten without ${lacking.join(' and ')}: ` +
                    `the page is made with emscripten ${emscriptenVersion}`);
  }
}

// An error number the programs know as an input/output error.
const emscriptenIoError = 29;

// The length a RIFF file's first bytes give for the whole file, or 0, so that a WAV file
// is made as large as its header says at once. The bytes may come as signed values.
function riffLengthOf(buffer, offset, length) {
  const byte = (i) => buffer[offset + i] & 0xFF;
  if (length < 8 || byte(0) !== 0x52 || byte(1) !== 0x49 || byte(2) !== 0x46 || byte(3) !== 0x46) {
    return 0;  // not "RIFF"
  }
  return 8 + byte(4) + byte(5) * 2 ** 8 + byte(6) * 2 ** 16 + byte(7) * 2 ** 24;
}

// A write into a file of the memory file system that grows its one block by doubling, so
// that no write copies all that came before.
function writeInOneBlock(stream, buffer, offset, length, position) {
  if (length === 0) return 0;
  const node = stream.node;
  const end = position + length;
  const room = node.contents ? node.contents.length : 0;
  if (room < end) {
    const announced = position === 0 ? riffLengthOf(buffer, offset, length) : 0;
    const grown = new Uint8Array(announced >= end ? announced : Math.max(end, 2 * room, 256));
    if (node.contents) grown.set(node.contents.subarray(0, node.usedBytes));
    node.contents = grown;
  }
  node.contents.set(buffer.subarray(offset, offset + length), position);
  node.usedBytes = Math.max(node.usedBytes, end);
  node.timestamp = Date.now();
  return length;
}

// A new instance of the program `name` compiled as `wasmModule`, with `file` at
// /run/NAME. `slices` serves the file's bytes (bytesAt(position), and waitFor(position)
// giving a promise while a slice is on its way where `suspend` lets reads wait).
// Returns { module, output: {out, err} } with standard output and error as byte chunks.
async function startProgram(name, wasmModule, file, slices, suspend) {
  let FS = null;
  const streamOf = (descriptor) => {
    try {
      return FS && FS.getStream(descriptor);
    } catch (e) {
      return null;
    }
  };
  const module = await emscriptenFactories[name]()({
    instantiateWasm(imports, receive) {
      let given = imports;
      if (suspend) {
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
  checkEmscripten(module);
  FS = module.FS;
  FS.mkdir('/in');
  FS.mount(module.WORKERFS, { files: [file] }, '/in');
  FS.mkdir('/run');
  FS.symlink('/in/' + file.name, '/run/' + file.name);
  FS.chdir('/run');

  // The most heap in use, looked at as each MiB of the file is read (the converter's heap
  // grows with what it has read), where the program can tell it.
  const heapInUse = typeof module._quorlenHeapInUse === 'function' ? module._quorlenHeapInUse : null;
  let lookedAt = -1;
  module.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    if (heapInUse && position >> 20 !== lookedAt) {
      lookedAt = position >> 20;
      module.mostHeapInUse = Math.max(module.mostHeapInUse || 0, heapInUse());
    }
    if (position >= stream.node.contents.size) return 0;
    const bytes = slices.bytesAt(position);
    if (bytes === null) throw new FS.ErrnoError(emscriptenIoError);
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
    // A plain stream, as when the output goes to a file: written into the sink, and its
    // flush and close (which the programs do at their end) touch no terminal.
    stream.tty = undefined;
    stream.stream_ops = Object.assign({}, stream.stream_ops, {
      write(s, buffer, offset, length) {
        sink.push(buffer.slice(offset, offset + length));
        return length;
      },
      flush() {},
      close() {},
    });
  }
  return { module, output };
}

// The files the program wrote in its folder (the chosen file left out): [{name, bytes}],
// the bytes a view of the file's own storage.
function writtenFiles(module, chosenName) {
  const FS = module.FS;
  const files = [];
  for (const entry of FS.readdir('/run')) {
    if (entry === '.' || entry === '..' || entry === chosenName) continue;
    const node = FS.lookupPath('/run/' + entry).node;
    if (!FS.isFile(node.mode)) continue;
    files.push({ name: entry, bytes: node.contents ? node.contents.subarray(0, node.usedBytes)
                                                  : new Uint8Array(0) });
  }
  return files;
}

// The memory the program took: its WebAssembly memory (which never shrinks) and of it the
// most heap in use where the program tells it, the files it wrote and its output.
function programMemory({ module, output }) {
  const taken = { module: module.HEAPU8.length, files: 0, output: 0 };
  if (typeof module._quorlenHeapInUse === 'function') {
    taken.heapInUse = Math.max(module.mostHeapInUse || 0, module._quorlenHeapInUse());
  }
  for (const entry of module.FS.readdir('/run')) {
    const node = module.FS.lookupPath('/run/' + entry, { follow: false }).node;
    if (module.FS.isFile(node.mode) && node.contents) taken.files += node.contents.length;
  }
  for (const chunk of [...output.out, ...output.err]) taken.output += chunk.length;
  return taken;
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

// A text in the program's memory, as a C string.
function textInMemory(module, text) {
  return module.allocateUTF8(text);
}

// Calls the export `name`; where reads may wait, as a call that may be suspended. A
// program's exit() ends it with its status.
async function callExport(module, name, args, suspend) {
  try {
    if (!suspend) return module[`_${name}`](...args);
    return await WebAssembly.promising(module.asm[name])(...args);
  } catch (error) {
    if (error && error.name === 'ExitStatus') return error.status;
    throw error;
  }
}

// Runs the program's main with `args`.
function callMain(module, args, suspend) {
  return callExport(module, 'main', [args.length + 1, argumentVector(module, args)], suspend);
}
