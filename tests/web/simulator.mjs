// The page's simulator under node: quorlen-engine.js of the built site, its simulator and its
// worker's code run here, so that a test gets what the page's worker gets for the same
// netlist and commands.
import fs from 'node:fs';
import vm from 'node:vm';

let started = null;

// The simulator, started once: { simulate(job, onProgress) } giving the worker's result.
export function nodeSimulator(engineFile) {
  if (!started) {
    vm.runInThisContext(fs.readFileSync(engineFile, 'utf8'), { filename: engineFile });
    const { engine, worker } = globalThis.quorlenSimulator;
    engine();
    worker();
    started = globalThis.quorlenSimulator.startSimulator().then((simulation) => ({
      // The simulator writes each of its messages to the console too; the result holds them.
      simulate: async (job, onProgress = () => {}) => {
        const { error, info } = console;
        console.error = console.info = () => {};
        try {
          return await globalThis.quorlenSimulator.simulate(simulation, job, onProgress);
        } finally {
          Object.assign(console, { error, info });
        }
      },
    }));
  }
  return started;
}
