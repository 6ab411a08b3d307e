// The page's simulator worker: starts the circuit simulator (compiled to WebAssembly, in
// quorlen-engine.js beside the page), runs the netlist that the page sends with the
// commands that the page planned, and hands back the simulator's rawfile and its messages.
// The page starts it from quorlen-engine.js, which holds the simulator and this script; run
// under node (by the tests), it offers the same two steps to the caller instead.
//
// The page sends { type: 'simulate', netlist, commands: [{command, reached}], after }; the
// worker answers { type: 'started' }, then { type: 'progress', reached } at each pause, then
// { type: 'result', rawfile, errors, info } or { type: 'failed', message, errors,
// info }.
'use strict';

// The simulator's wrapper reads out.raw after every run; it holds a rawfile of no points,
// so that this reading costs nothing, and the simulator writes the result elsewhere.
const resultName = '/quorlen.raw';
const emptyRawfile = 'Title: none\nFlags: real\nNo. Variables: 1\nNo. Points: 0\nVariables:\n' +
                     '\t0\ttime\ttime\nBinary:\n';

// Starts the simulator. Its wrapper places its WebAssembly program relative to the address
// of the script, which it takes from a property `url` that only a module script has; an
// object's `url` is given the worker's address until the program is loaded.
async function startSimulator() {
  const { Simulation } = globalThis['EEcircuit-engine'];
  const address = typeof location === 'object' && location.href ? location.href : 'file:///';
  Object.defineProperty(Object.prototype, 'url', { value: address, configurable: true, writable: true });
  try {
    const simulation = new Simulation();
    await simulation.start();
    return simulation;
  } finally {
    delete Object.prototype.url;
  }
}

// The write command for the voltages that the simulator lists last (the time comes with
// them), and the bytes that their rawfile will take with room for its header: the plain
// write of every vector, and 0, where the list cannot be read. The currents through the
// sources are left out: they are seldom what one listens to, and the simulator copies what it
// writes, so that each vector costs its memory twice more at the end of a long run.
function writeCommand(info) {
  const list = info.slice(info.lastIndexOf('Here are the vectors currently active:'));
  const vectors = [...list.matchAll(/^\s*(\S+)\s*: (\w+), real, (\d+) long/gm)]
      .map((m) => ({ name: m[1], kind: m[2], length: Number(m[3]) }));
  const voltages = vectors.filter((vector) => vector.kind === 'voltage')
      .map((vector) => (/^v\(.*\)$/i.test(vector.name) ? `v${vector.name.slice(1)}` : `v(${vector.name})`));
  if (voltages.length === 0 || vectors.some((vector) => vector.length !== vectors[0].length)) {
    return { command: `write ${resultName}`, room: 0 };
  }
  return { command: `write ${resultName} ${voltages.join(' ')}`,
           room: (voltages.length + 1) * vectors[0].length * 8 + (1 << 16) };
}

// Runs one netlist on a started simulator: {rawfile (bytes or null), errors, info}.
// `onProgress(reached)` hears the simulated time passed at each pause; `onStuck()` is called
// when the simulator asks for the commands once more from the first, which it does only when
// it waits for an answer that no command gives: it then never ends the run by itself.
async function simulate(simulation, job, onProgress, onStuck = () => {}) {
  const files = simulation.__getSpiceModuleForTests().FS;
  files.writeFile('/out.raw', emptyRawfile);
  try {
    files.unlink(resultName);
  } catch (error) {
    // none yet
  }
  // The in-memory file system grows a file by an eighth at a time, copying it each time:
  // a rawfile of 50 MB would leave hundreds of MB for the collector. The simulator lists its
  // vectors before it writes them, and the rawfile's room is taken at once from that.
  const memory = files.filesystems && files.filesystems.MEMFS;
  const expand = memory && memory.expandFileStorage;
  let expected = 0;
  if (expand) {
    memory.expandFileStorage = function (node, needed) {
      const room = node.name === resultName.slice(1) ? Math.max(needed, expected) : needed;
      return expand.call(this, node, room);
    };
  }
  simulation.setNetList(job.netlist);
  const steps = [{ command: ' ' }, { command: 'source test.cir' }, { command: 'destroy all' },
                 ...job.commands, { command: `write ${resultName}`, reached: job.after }];
  const commands = steps.map((step) => step.command);
  const writing = steps.length - 1;
  let listed = false;
  let asked = 0;
  // The wrapper asks for its commands one at a time, by index, each when the simulator
  // waits for one: then the simulation has passed the time of the pause before.
  simulation.commandList = new Proxy(commands, {
    get(target, key) {
      if (typeof key !== 'string' || !/^\d+$/.test(key)) return target[key];
      // Errors in the parameters make the simulator ask whether to run anyway: yes, so that
      // the run ends as any does and its messages say what is wrong. The command asked for
      // is asked for again next.
      if (/Run Spice anyway\? y\/n \?\s*$/.test(simulation.getInfo().slice(-100))) {
        simulation.cmd -= 1;
        return 'y';
      }
      if (key === '0' && ++asked > 1) onStuck();
      if (Number(key) === writing && !listed) {
        listed = true;
        simulation.cmd -= 1;
        return 'display';
      }
      const step = steps[Number(key)];
      if (step && step.reached !== undefined && step.reached !== null) onProgress(step.reached);
      if (Number(key) !== writing) return target[key];
      const write = writeCommand(simulation.getInfo());
      expected = write.room;
      return write.command;
    },
  });
  try {
    await simulation.runSim();
  } finally {
    if (expand) memory.expandFileStorage = expand;
  }
  // The rawfile's bytes where the in-memory file system holds them, not copied: a long
  // simulation's rawfile is large, and the simulator's memory is given back when it ends.
  let rawfile = null;
  try {
    const { node } = files.lookupPath(resultName);
    rawfile = node.contents && node.usedBytes !== undefined ? node.contents.subarray(0, node.usedBytes)
                                                           : files.readFile(resultName);
  } catch (error) {
    rawfile = null;  // the simulator wrote none: its messages say why
  }
  return { rawfile, errors: simulation.getError().slice(), info: simulation.getInfo() };
}

const inWorker = typeof WorkerGlobalScope === 'function' && self instanceof WorkerGlobalScope;
if (inWorker) {
  // The simulator writes each of its messages to the console as well; the worker hands them
  // to the page with the result instead.
  console.error = () => {};
  console.info = () => {};
  let simulation = null;
  const starting = startSimulator().then((started) => {
    simulation = started;
    postMessage({ type: 'started' });
  });
  // The simulator ends its program on some errors in a netlist's parameters: the worker
  // then tells what it printed.
  const failed = (message) => {
    postMessage({ type: 'failed', message: String(message),
                  errors: simulation ? simulation.getError().slice() : [],
                  info: simulation ? simulation.getInfo() : '' });
  };
  self.addEventListener('unhandledrejection', (event) => failed(event.reason));
  self.addEventListener('error', (event) => failed(event.message));
  onmessage = async ({ data }) => {
    if (data.type !== 'simulate') return;
    try {
      await starting;
      let lastPost = 0;
      const result = await simulate(simulation, data, (reached) => {
        const now = Date.now();
        if (now - lastPost < 50 && reached !== data.after) return;
        lastPost = now;
        postMessage({ type: 'progress', reached });
      }, () => failed('the simulator waits for an answer that the page cannot give'));
      const transfer = result.rawfile ? [result.rawfile.buffer] : [];
      postMessage({ type: 'result', ...result }, transfer);
    } catch (error) {
      failed(error && error.message ? error.message : error);
    }
  };
} else {
  globalThis.quorlenSimulator = { ...globalThis.quorlenSimulator, startSimulator, simulate };
}
