// The circuit panel's parts that need no browser and no simulator: netlists told from
// exports, read and rewritten line for line, the audio-grade analysis, the simulator's
// messages tied to the user's lines, WAV recordings read and cut into pieces, and the plan
// of pauses.
//   cd tests/web && node --test sim-parts.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { examples } from '../../web/sim-examples.js';
import { simulatorMessages, simulationFailed } from '../../web/sim-messages.js';
import { audioAnalysis, looksLikeNetlist, rateForStep, readNetlist, simulatedNetlist, spiceNumber }
  from '../../web/sim-netlist.js';
import { simulationCommands } from '../../web/sim-plan.js';
import { pointsPerPiece, readWav, recordingDrive } from '../../web/sim-recording.js';
import { finerStep } from '../../web/sim-fidelity.js';
import { defaultVectors, rawfileVariables } from '../../web/sim-vectors.js';
import { wavFile } from './sim-wav.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const read = (name) => fs.readFileSync(path.join(root, name), 'utf8');

test('numbers with the simulator\'s scale suffixes', () => {
  const cases = [['1k', 1e3], ['4.7u', 4.7e-6], ['2Meg', 2e6], ['2m', 2e-3], ['10uF', 10e-6], ['1e-3', 1e-3],
                 ['20.833333u', 20.833333e-6], ['.5', 0.5], ['-3n', -3e-9], ['1mil', 25.4e-6], ['5', 5],
                 ['3MEGohm', 3e6], ['k', NaN], ['1..2', NaN], ['', NaN]];
  for (const [text, value] of cases) {
    const got = spiceNumber(text);
    if (Number.isNaN(value)) assert.ok(Number.isNaN(got), text);
    else assert.ok(Math.abs(got - value) <= 1e-12 * Math.abs(value), `${text}: ${got}`);
  }
});

test('a netlist is told from an export, a wrdata export and a rawfile', () => {
  for (const example of examples) assert.equal(looksLikeNetlist(example.text), true, example.name);
  assert.equal(looksLikeNetlist(read('examples/clipper.cir')), true, 'clipper.cir');
  const notNetlists = {
    'a text export': read('examples/sine440.txt').slice(0, 1 << 16),
    'a wrdata export': read('examples/wrong/wrdata.txt').slice(0, 1 << 16),
    'an export with a header line': read('examples/wrong/header.txt').slice(0, 1 << 16),
    'an ASCII rawfile': 'Title: x\nDate: today\nPlotname: Transient Analysis\nFlags: real\n' +
                        'No. Variables: 2\nNo. Points: 1\nVariables:\n\t0\ttime\ttime\n\t1\tv(out)\tvoltage\n' +
                        'Values:\n 0\t0\n\t1\n',
    'prose': 'A note\nabout a circuit with R1 and C1 in it.\nNothing else.\n',
  };
  for (const [what, text] of Object.entries(notNetlists)) assert.equal(looksLikeNetlist(text), false, what);
});

test('a netlist\'s .tran, .param lines and sources, with continuations and a .control block', () => {
  const text = 'title line\n* comment\n.param a=1 b = {2*a}\n+ c=\'3\'\nV1 in 0\n+ SIN(0 1 1k)\n' +
               'I2 x 0 1m\nR1 in out 1k ; inline comment\n.tran 10u 5m 1m 2u uic\n.end\n.param late=1\n';
  const found = readNetlist(text);
  assert.equal(found.title, 'title line');
  assert.deepEqual(found.params.map(({ name, value, line }) => [name, value, line]),
                   [['a', '1', 3], ['b', '{2*a}', 3], ['c', '\'3\'', 3]]);
  assert.deepEqual(found.sources, [{ name: 'V1', nodes: ['in', '0'], line: 5 },
                                   { name: 'I2', nodes: ['x', '0'], line: 7 }]);
  const { tstep, tstop, tstart, tmax, uic, line } = found.tran;
  assert.deepEqual({ tstep, tstop, tstart, tmax, uic, line }, { tstep: 10e-6, tstop: 5e-3, tstart: 1e-3,
                                                              tmax: 2e-6, uic: true, line: 9 });
  const control = readNetlist(read('examples/clipper.cir'));
  assert.equal(control.tran.inControl, true);
  assert.equal(control.tran.tstop, 1.5);
  assert.equal(control.controls.length, 1);
});

test('the WAV rate is the step rounded to a common rate', () => {
  const cases = [[1 / 48000, 48000], [20.833333e-6, 48000], [1 / 44100, 44100], [22.675e-6, 44100],
                 [1e-5, 96000], [2.5e-5, 44100], [1e-4, 11025], [1e-6, 192000], [1 / 30000, 32000]];
  for (const [tstep, rate] of cases) assert.equal(rateForStep(tstep), rate, String(tstep));
});

test('the audio-grade analysis: TMAX set where none or a coarser one is given, kept where finer', () => {
  const tran = (line) => readNetlist(`t\nV1 a 0 1\nR1 a 0 1k\n${line}\n.end\n`);
  const quarter = 1 / (48000 * 4);
  // The last: a finer step that the estimate of the simulation before asked for; the
  // netlist's own, where that is finer still.
  const cases = [
    ['.tran 20.833333u 1', quarter, /No TMAX was given/],
    ['.tran 20.833333u 1 0 10u', quarter, /coarser than audio needs/],
    ['.tran 20.833333u 1 0 1u', 1e-6, /TMAX of 1 µs is kept/],
    ['.tran 20.833333u 1', quarter / 8, /held to 651 ns, finer, as the fidelity estimate/, quarter / 8],
    ['.tran 20.833333u 1 0 1u', 0.5e-6, /held to 500 ns, finer/, 0.5e-6],
    ['.tran 20.833333u 1 0 0.1u', 1e-7, /TMAX of 100 ns is kept/, 0.5e-6],
  ];
  for (const [line, tmax, said, finer = NaN] of cases) {
    const analysis = audioAnalysis(tran(line), undefined, finer);
    assert.ok(Math.abs(analysis.tmax - tmax) < 1e-15, line);
    assert.match(analysis.said, said, line);
    assert.match(analysis.said, /48000 Hz/, line);
  }
  const none = readNetlist('t\nR1 a 0 1k\nV1 a 0 1\n.end\n');
  assert.equal(audioAnalysis(none), null);
  const offered = audioAnalysis(none, { duration: 2, rate: 44100 });
  assert.equal(offered.tstop, 2);
  assert.equal(offered.rate, 44100);
  assert.match(offered.said, /no \.tran/);
  assert.equal(audioAnalysis(tran('.tran 0 1')), null);
});

test('a finer step is offered only where the estimate is worse than -80 dB and names a finer one', () => {
  const described = (decibels, step) => ({ rawfile: { fidelityDecibels: decibels, fidelityMaximumStep: step } });
  const cases = [
    [described(-40, 3e-7), 5e-6, 3e-7],
    [described(-79.9, 3e-7), 5e-6, 3e-7],
    [described(-80, 3e-7), 5e-6, NaN],
    [described(-95, null), 5e-6, NaN],
    [described(-40, 6e-6), 5e-6, NaN],
    [described(null, null), 5e-6, NaN],
    [{ error: 'refused' }, 5e-6, NaN],
  ];
  for (const [given, tmax, expected] of cases) {
    assert.ok(Object.is(finerStep(given, tmax), expected), JSON.stringify([given, tmax]));
  }
});

test('the netlist simulated keeps every line of the user\'s where it was', () => {
  const text = 'title\n.param drive=1 other=2\nVIN in 0\n+ SIN(0 {drive} 220)\nR1 in out 1k\n' +
               '.control\ntran 1u 1m\nquit\n.endc\n.tran 20.833333u 1\n+ 0\nC1 out 0 1n\n.end\n';
  const found = readNetlist(text);
  const analysis = audioAnalysis(found);
  const drive = { source: found.sources[0], line: 'VIN in 0 PWL(0 0 1 1)' };
  const made = simulatedNetlist(text, found, analysis, { drive: '3' }, drive).split('\n');
  const given = text.split('\n');
  assert.equal(made.length, given.length);
  const changed = { 2: '.param drive=3 other=2', 3: 'VIN in 0 PWL(0 0 1 1)', 4: '*', 6: '*', 7: '*', 8: '*',
                    9: '*', 11: '*' };
  given.forEach((line, i) => {
    if (i + 1 !== 10) assert.equal(made[i], changed[i + 1] ?? line, `line ${i + 1}`);
  });
  const [, tstep, tstop, tstart, tmax] = made[9].split(' ').map(Number);
  assert.deepEqual([tstep, tstop, tstart], [20.833333e-6, 1, 0]);
  assert.ok(Math.abs(tmax - 1 / 192000) < 1e-18);
  // A netlist without a .tran gets one before its .end, the lines before it unmoved.
  const bare = 'title\nV1 a 0 1\nR1 a 0 1k\n.end\n';
  const offered = audioAnalysis(readNetlist(bare), { duration: 1, rate: 48000 });
  const lines = simulatedNetlist(bare, readNetlist(bare), offered).split('\n');
  assert.deepEqual([...lines.slice(0, 3), ...lines.slice(4)], ['title', 'V1 a 0 1', 'R1 a 0 1k', '.end', '']);
  assert.match(lines[3], /^\.tran \S+ 1 0 \S+$/);
});

test('the simulator\'s messages name the user\'s line: by number, by the line it quotes, by a name', () => {
  const netlist = 'clipper\n* a comment\nVIN in 0 SIN(0 1 1k)\nR1 in out\nD1 out 0 DX\n.model DSIG D\nC1 out 0 1n\n' +
                  'S1 out 0 in 0 SW\n.tran 1u 1m\n.end\n';
  const cases = [
    [['Error on line 5 or its substitute:', '  d1 out 0 dx', 'could not find a valid modelname'], 5, 'error'],
    [["Warning: 'r1 in out' is not a valid resistor instance line, ignored!"], 4, 'warning'],
    [['Netlist line no. 3:', 'Undefined parameter [b]'], 3, 'error'],
    [['doAnalyses: TRAN:  Timestep too small; time = 0.000102, timestep = 1.25e-20: trouble with node "out"'], 4, 'error'],
    [["warning, can't find model 'dx' from line", '    d1 out 0 dx'], 5, 'warning'],
    [['doAnalyses: TRAN:  Timestep too small; initial timepoint: trouble with sw-instance s1',
      'run simulation(s) aborted'], 8, 'error'],
    [['Error: unknown subckt: x1 a b amp'], 0, 'error'],
  ];
  for (const [lines, line, severity] of cases) {
    const messages = simulatorMessages(lines, netlist);
    assert.equal(messages.length, 1, lines.join(' | '));
    assert.equal(messages[0].line, line, lines.join(' | '));
    assert.equal(messages[0].severity, severity, lines.join(' | '));
    if (line > 0) assert.equal(messages[0].source, netlist.split('\n')[line - 1]);
  }
  // The pauses' chatter is no message, and a warning alone fails no run.
  const chatter = ['10: condition met: stop  when time > 0.5', 'doAnalyses: pause requested', '',
                   'run simulation interrupted', 'simulation interrupted'];
  assert.deepEqual(simulatorMessages(chatter, netlist), []);
  assert.equal(simulationFailed([...chatter, "Warning: 'r1 in out' is not a valid resistor instance line, ignored!"]), false);
  assert.equal(simulationFailed(['doAnalyses: TRAN:  Timestep too small; time = 1e-4']), true);
});

test('WAV recordings of every sample format read as the same samples, channels mixed', () => {
  const samples = [0, 0.5, -0.5, 0.25, -1, 0.999];
  const cases = [
    { format: 'int', bits: 16, step: 1 / 32768 }, { format: 'int', bits: 24, step: 1 / 8388608 },
    { format: 'int', bits: 32, step: 1 / 2147483648 }, { format: 'float', bits: 32, step: 1e-7 },
    { format: 'float', bits: 64, step: 1e-15 }, { format: 'int', bits: 16, step: 1 / 32768, extensible: true },
    { format: 'int', bits: 8, step: 1 / 128 },
  ];
  for (const options of cases) {
    for (const channels of [1, 2]) {
      const bytes = wavFile({ rate: 22050, channels, ...options, samples, oddChunk: true });
      const got = readWav(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
      const what = JSON.stringify({ ...options, channels });
      assert.equal(got.rate, 22050, what);
      assert.equal(got.frames, samples.length, what);
      // The second channel holds half of the first: the mix is three quarters.
      samples.forEach((value, i) => {
        const expected = channels === 1 ? value : value * 0.75;
        assert.ok(Math.abs(got.samples[i] - expected) <= 2 * options.step + 1e-7, `${what} sample ${i}`);
      });
    }
  }
  assert.match(readWav(new TextEncoder().encode('not a wav file at all').buffer).refusal, /not a WAV/);
  const alaw = wavFile({ rate: 8000, channels: 1, format: 'int', bits: 16, samples, code: 6 });
  assert.match(readWav(alaw.buffer.slice(alaw.byteOffset)).refusal, /format 6/);
});

test('a recording drives its source piece by piece, each piece covering the switch to the next', () => {
  const rate = 44100;
  const samples = Float32Array.from({ length: 2000 }, (_, k) => Math.sin(k / 7) * 0.5);
  const drive = recordingDrive({ rate, samples }, { name: 'VIN', nodes: ['in', '0'] }, 2);
  const pairsOf = (text) => {
    const words = text.trim().split(/\s+/).map(Number);
    const pairs = [];
    for (let i = 0; i < words.length; i += 2) pairs.push([words[i], words[i + 1]]);
    return pairs;
  };
  const pieces = [pairsOf(/PWL\(([^)]*)\)/.exec(drive.line)[1]),
                  ...drive.switches.map((item) => pairsOf(/= \[ (.*) \]$/.exec(item.command)[1]))];
  assert.match(drive.line, /^VIN in 0 PWL\(/);
  for (const item of drive.switches) assert.match(item.command, /^alter @vin\[pwl\] = \[ .* \]$/);
  // Every sample is in some piece, at its time, scaled so that the loudest is 2 V.
  const seen = new Map();
  for (const piece of pieces) {
    assert.ok(piece.length <= pointsPerPiece);
    for (const [time, value] of piece) seen.set(Math.round(time * rate), value);
  }
  assert.equal(seen.size, samples.length);
  for (const [k, value] of seen) assert.ok(Math.abs(value - samples[k] * 4) < 1e-6, `sample ${k}`);
  // The switch to piece j+1 comes inside the last step of piece j, and piece j+1 starts before it.
  drive.switches.forEach((item, j) => {
    const before = pieces[j];
    const after = pieces[j + 1];
    assert.ok(item.at > before[before.length - 2][0] - 1e-12 && item.at < before[before.length - 1][0]);
    assert.ok(after[0][0] <= item.at + 1e-12 && after[1][0] > item.at);
  });
  assert.ok(Math.abs(drive.duration - (samples.length - 1) / rate) < 1e-12);
});

test('the plan pauses for progress, or at every piece of a recording, and runs once', () => {
  const analysis = { tstart: 0, tstop: 1 };
  const plain = simulationCommands(analysis);
  const words = plain.commands.map((step) => step.command);
  assert.equal(words.filter((word) => word === 'run').length, 1);
  assert.equal(words.filter((word) => word === 'resume').length, 19);
  assert.equal(words[0], 'stop when time > 0.05');
  const reached = plain.commands.map((step) => step.reached).filter((value) => value !== null);
  assert.equal(reached.length, 19);
  reached.forEach((value, k) => assert.ok(Math.abs(value - 0.05 * (k + 1)) < 1e-12, String(value)));
  assert.equal(plain.after, 1);
  const switches = [{ at: 0.25, command: 'alter a' }, { at: 0.5, command: 'alter b' }];
  const recorded = simulationCommands(analysis, switches).commands.map((step) => step.command);
  assert.deepEqual(recorded, ['stop when time > 0.25', 'run', 'delete all', 'alter a', 'stop when time > 0.5',
                              'resume', 'delete all', 'alter b', 'resume']);
});

test('the channels played by default: out on the left and in on the right, else the first voltages', () => {
  const voltages = (...names) => [{ name: 'time', kind: 'time' }, ...names.map((name) =>
    ({ name, kind: name.startsWith('i(') ? 'current' : 'voltage' }))];
  const cases = [
    [voltages('v(in)', 'v(out)', 'i(v1)'), ['v(out)', 'v(in)']],
    [voltages('v(b)', 'v(c)', 'v(e)', 'v(in)', 'v(out)', 'v(vcc)', 'i(vcc)'), ['v(out)', 'v(in)']],
    [voltages('v(a)', 'v(b)'), ['v(a)', 'v(b)']],
    [voltages('v(vin)', 'v(x)'), ['v(x)', 'v(vin)']],
    [voltages('v(in)', 'v(x)', 'v(y)'), ['v(x)', 'v(in)']],
    [voltages('v(n1)', 'v(guitar_out)'), ['v(guitar_out)', 'v(n1)']],
    [voltages('v(a)'), ['v(a)', 'v(a)']],
    [voltages('i(v1)', 'i(v2)'), ['i(v1)', 'i(v2)']],
  ];
  for (const [variables, expected] of cases) {
    assert.deepEqual(defaultVectors(variables), expected, JSON.stringify(variables.map((v) => v.name)));
  }
  const header = 'Title: t\nPlotname: Transient Analysis\nFlags: real\nNo. Variables: 3\nNo. Points: 1\n' +
                 'Variables:\n\t0\ttime\ttime\n\t1\tv(out)\tvoltage\n\t2\ti(vin)\tcurrent\nBinary:\n';
  assert.deepEqual(rawfileVariables(new TextEncoder().encode(header + '\0'.repeat(24))),
                   [{ name: 'time', kind: 'time' }, { name: 'v(out)', kind: 'voltage' },
                    { name: 'i(vin)', kind: 'current' }]);
});
