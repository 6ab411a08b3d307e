// The page's simulator under node, from the built quorlen-engine.js: the pauses that give the
// progress leave the waveform of one plain run within -90 dB, well below the -80 dB of the
// step limit, and a recording fed a piece at a time drives the circuit as one long source of
// all its samples does, within -120 dB. The rawfiles are read here by a reader of this test.
//   cd tests/web && node --test sim-engine.test.mjs     (after the wasm preset is built)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { readNetlist, audioAnalysis, simulatedNetlist, spiceText } from '../../web/sim-netlist.js';
import { simulationCommands } from '../../web/sim-plan.js';
import { recordingDrive } from '../../web/sim-recording.js';
import { nodeSimulator } from './simulator.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const engineFile = path.join(root, 'build/wasm/site/quorlen-engine.js');

// {name: Float64Array} of a binary rawfile of real values.
export function rawfileVectors(bytes) {
  const buffer = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length);
  const start = buffer.indexOf('Binary:\n') + 'Binary:\n'.length;
  const head = buffer.subarray(0, start).toString('latin1');
  const count = Number(/No\. Variables:\s*(\d+)/.exec(head)[1]);
  const points = Number(/No\. Points:\s*(\d+)/.exec(head)[1]);
  const names = [...head.matchAll(/^\s*\d+\s+(\S+)\s+\S+\s*$/gm)].map((m) => m[1]);
  const vectors = Object.fromEntries(names.map((name) => [name, new Float64Array(points)]));
  for (let p = 0; p < points; ++p) {
    names.forEach((name, v) => (vectors[name][p] = buffer.readDoubleLE(start + 8 * (p * count + v))));
  }
  return vectors;
}

// The energy of b - a against that of a, in dB, both taken linearly between their points on
// a grid 16 times finer than `rate`.
function differenceDb(a, b, name, rate, seconds) {
  const onGrid = (vectors) => {
    const time = vectors.time;
    const values = vectors[name];
    const grid = new Float64Array(Math.floor(seconds * rate * 16));
    let j = 0;
    for (let i = 0; i < grid.length; ++i) {
      const t = i / (rate * 16);
      while (j < time.length - 2 && time[j + 1] < t) ++j;
      const f = (t - time[j]) / (time[j + 1] - time[j]);
      grid[i] = values[j] + f * (values[j + 1] - values[j]);
    }
    return grid;
  };
  const x = onGrid(a);
  const y = onGrid(b);
  let error = 0;
  let power = 0;
  for (let i = 0; i < x.length; ++i) {
    error += (y[i] - x[i]) ** 2;
    power += x[i] ** 2;
  }
  return 10 * Math.log10(error / power);
}

const clipper = `Diode clipper
VIN in 0 SIN(0 1.5 220)
R1 in out 2.2k
D1 out 0 DSIG
D2 0 out DSIG
C1 out 0 10n
.model DSIG D(IS=2.52n RS=0.568 N=1.752 CJO=4p M=0.4 TT=20n)
.tran 20.833333u 0.1
.end
`;

async function simulated(netlist, commands, after) {
  const simulator = await nodeSimulator(engineFile);
  const reached = [];
  const result = await simulator.simulate({ netlist, commands, after }, (time) => reached.push(time));
  assert.ok(result.rawfile, result.errors.join('\n'));
  return { vectors: rawfileVectors(result.rawfile), reached };
}

test('the pauses for the progress leave the waveform as one run gives it', async () => {
  const found = readNetlist(clipper);
  const analysis = audioAnalysis(found);
  const netlist = simulatedNetlist(clipper, found, analysis);
  const paused = simulationCommands(analysis);
  const withPauses = await simulated(netlist, paused.commands, paused.after);
  const plain = await simulated(netlist, [{ command: 'run', reached: null }], analysis.tstop);
  // Every pause was heard, in order, and the end.
  assert.equal(withPauses.reached.length, 20);
  assert.ok(withPauses.reached.every((time, i) => i === 0 || time > withPauses.reached[i - 1]));
  assert.equal(withPauses.reached[19], analysis.tstop);
  const db = differenceDb(plain.vectors, withPauses.vectors, 'v(out)', 48000, 0.1);
  assert.ok(db < -90, `${db} dB`);
});

test('a recording fed in pieces drives the circuit as one long piecewise-linear source does', async () => {
  const rate = 44100;
  const samples = Float32Array.from({ length: 4410 }, (_, k) =>
    Math.sin(2 * Math.PI * 196 * k / rate) * Math.exp(-k / 3000) + 0.3 * Math.sin(2 * Math.PI * 1171 * k / rate));
  const found = readNetlist(clipper);
  const source = found.sources[0];
  const drive = recordingDrive({ rate, samples }, source, 2);
  const analysis = { ...audioAnalysis(found), tstop: drive.duration };
  const pieces = simulationCommands(analysis, drive.switches);
  const fed = await simulated(simulatedNetlist(clipper, found, analysis, {}, { source, line: drive.line }),
                              pieces.commands, pieces.after);
  // The same samples, scaled as the drive scales them, in one source.
  let loudest = 0;
  for (const value of samples) loudest = Math.max(loudest, Math.abs(value));
  const pairs = Array.from(samples, (value, k) => `${spiceText(k / rate)} ${Number((value * 2 / loudest).toPrecision(9))}`);
  const whole = { source, line: `VIN in 0 PWL(${pairs.join(' ')})` };
  const one = await simulated(simulatedNetlist(clipper, found, analysis, {}, whole),
                              [{ command: 'run', reached: null }], analysis.tstop);
  assert.equal(fed.reached.length, drive.switches.length + 1);
  for (const name of ['v(in)', 'v(out)']) {
    const db = differenceDb(one.vectors, fed.vectors, name, 48000, 0.099);
    assert.ok(db < -120, `${name}: ${db} dB`);
  }
});
