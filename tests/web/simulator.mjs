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
      simulate: (job, onProgress = () => {}) => globalThis.quorlenSimulator.simulate(simulation, job, onProgress),
    }));
  }
  return started;
}
