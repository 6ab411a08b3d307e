// The circuit panel's benchmark: it prints figures and judges none. In headless Chromium on
// the one-file page opened from the disk, each a fresh page with the simulator not yet
// loaded: the time from an example picked to its WAV playable, and the browser's peak memory
// over its idle state meanwhile; the same for a 5 s recording through the diode clipper,
// with the progress seen each second. Then the difference of the page's WAV (as the engine
// under node gives it, the same bytes) from the native pipeline of Debian's ngspice:
// ngspice -b -r, quorlen-check --repair --vectors --resample, quorlen; the energy of the
// difference against the signal's within 0 to 20 kHz. With --fidelity, the error of the
// engine's step limits against a simulation 64 times finer. With --inline, the load time of
// quorlen.html against a copy with the simulator inside it.
//   cd tests/web && node measure-simulator.mjs [--fidelity] [--inline]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { examples } from '../../web/sim-examples.js';
import { audioAnalysis, readNetlist, simulatedNetlist } from '../../web/sim-netlist.js';
import { simulationCommands } from '../../web/sim-plan.js';
import { browserMemory } from './browser-memory.mjs';
import { nodeSimulator } from './simulator.mjs';
import { wavFile } from './sim-wav.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const onePage = path.join(root, 'build/wasm/quorlen.html');
const engineFile = path.join(root, 'build/wasm/quorlen-engine.js');
const native = path.join(root, 'build/release');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorlen-measure-simulator-'));
const runs = 3;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mb = (bytes) => `${(bytes / 1048576).toFixed(0)} MB`;

// One run in a browser of its own: `act(page)` gives the circuit, the page marks when the
// player has its WAV. {playable (s), marks, peak (bytes over idle), seen: [[s, status]]}.
async function inBrowser(act, address = pathToFileURL(onePage).href + '?measure') {
  const browser = await puppeteer.launch({ browser: 'chrome', executablePath: '/usr/bin/chromium',
                                           args: ['--no-sandbox'], headless: true });
  const pid = browser.process().pid;
  const page = await browser.newPage();
  await page.goto(address);
  await page.waitForSelector('body[data-state="idle"]');
  // The panel opened without a pointer or a focus, which would load the simulator ahead.
  await page.evaluate(() => (document.getElementById('circuit').open = true));
  await new Promise((resolve) => setTimeout(resolve, 500));
  const idle = browserMemory(pid);
  let peak = 0;
  const seen = [];
  const began = Date.now();
  const sampler = setInterval(async () => {
    peak = Math.max(peak, browserMemory(pid) - idle);
    try {
      seen.push([(Date.now() - began) / 1000, await page.$eval("#sim-status", (e) => e.textContent), browserMemory(pid) - idle]);
    } catch (error) {
      // the page is busy closing
    }
  }, 100);
  await page.evaluate(() => {
    window.t0 = performance.now();
    new MutationObserver(() => {
      if (!document.getElementById('player').hidden && !window.playable) window.playable = performance.now() - window.t0;
    }).observe(document.getElementById('player'), { attributes: true });
  });
  await act(page);
  await page.waitForSelector('body[data-state="done"], body[data-state="failed"]', { timeout: 600000 });
  clearInterval(sampler);
  const result = await page.evaluate(() => ({ playable: window.playable / 1000, state: document.body.dataset.state,
                                              marks: { ...document.body.dataset } }));
  await browser.close();
  return { ...result, peak, seen };
}

async function examplesInThePage() {
  console.log(`Each example, picked in a fresh page (median of ${runs}; the simulator loads when it is picked):`);
  console.log('example              playable  loaded  started  simulated  peak memory over idle');
  for (const example of examples) {
    const results = [];
    for (let i = 0; i < runs; ++i) results.push(await inBrowser((page) => page.select('#example', example.name)));
    const pick = (f) => median(results.map(f));
    console.log(`${example.name.padEnd(20)} ${pick((r) => r.playable).toFixed(2)} s  ` +
                `${(pick((r) => Number(r.marks.simulatorLoaded)) / 1000).toFixed(2)} s  ` +
                `${(pick((r) => Number(r.marks.simulatorStarted)) / 1000).toFixed(2)} s  ` +
                `${(pick((r) => Number(r.marks.simulated)) / 1000).toFixed(2)} s    ${mb(Math.max(...results.map((r) => r.peak)))} ` +
                `(${results.map((r) => r.state).join(', ')})`);
  }
}

// A plucked tone with three harmonics, a new note each second, 44.1 kHz 16-bit stereo.
function recording(seconds) {
  const rate = 44100;
  const samples = Array.from({ length: rate * seconds }, (_, k) => {
    const t = k / rate;
    const decay = Math.exp(-3 * (t % 1));
    return decay * (Math.sin(2 * Math.PI * 196 * t) + 0.5 * Math.sin(2 * Math.PI * 392 * t) +
                    0.25 * Math.sin(2 * Math.PI * 588 * t)) / 1.75;
  });
  return wavFile({ rate, channels: 2, bits: 16, samples });
}

async function recordingInThePage() {
  const file = path.join(work, 'guitar.wav');
  fs.writeFileSync(file, recording(5));
  const result = await inBrowser(async (page) => {
    await page.select('#example', 'diode-clipper.cir');
    await page.waitForSelector('body[data-state="done"]', { timeout: 60000 });
    const input = await page.$('#recording');
    await input.uploadFile(file);
    await page.waitForFunction(() => /guitar\.wav:/.test(document.getElementById('recording-words').textContent));
    await page.evaluate(() => {
      window.t0 = performance.now();
      window.playable = 0;
    });
    await page.click('#simulate');
  });
  const progress = result.seen.filter(([, words]) => /of the recording$/.test(words))
      .filter((item, i, all) => i === 0 || Math.floor(item[0]) !== Math.floor(all[i - 1][0]))
      .map(([time, words]) => `${time.toFixed(1)} s: ${/: (.*) of 5 s/.exec(words)[1]}`);
  console.log(`\nA 5 s recording (44.1 kHz, 16-bit stereo) through the diode clipper: playable after ` +
              `${result.playable.toFixed(1)} s (${result.state}), peak memory over idle ${mb(result.peak)}`);
  console.log(`  progress, once a second: ${progress.join('; ')}`);
}

// [{left, right}] of a 32-bit float stereo WAV as quorlen writes it.
function wavChannels(file) {
  const bytes = fs.readFileSync(file);
  const data = bytes.indexOf('data', 12) + 8;
  const frames = (bytes.length - data) / 8;
  const left = new Float64Array(frames);
  const right = new Float64Array(frames);
  for (let i = 0; i < frames; ++i) {
    left[i] = bytes.readFloatLE(data + 8 * i);
    right[i] = bytes.readFloatLE(data + 8 * i + 4);
  }
  return { left, right };
}

// The WAV that quorlen makes of a rawfile through the check's repair, in `folder`.
function converted(folder, rawName, rate) {
  const made = spawnSync(path.join(native, 'quorlen-check'),
                         ['--repair', '--vectors', 'v(out),v(in)', '--resample', String(rate), rawName],
                         { cwd: folder, maxBuffer: 1 << 30 });
  if (made.status !== 0) throw new Error(made.stderr.toString());
  const text = rawName.replace(/\.raw$/, '.txt');
  fs.writeFileSync(path.join(folder, text), made.stdout);
  spawnSync(path.join(native, 'quorlen'), [text], { cwd: folder });
  return wavChannels(path.join(folder, text.replace(/\.txt$/, '.wav')));
}

// The energy of b - a within 0 to `top` Hz against a's, in dB, by the discrete Fourier
// transform of numpy on the common length.
function bandDifferenceDb(a, b, rate, top = 20000) {
  const length = Math.min(a.length, b.length);
  const fileA = path.join(work, 'a.f64');
  const fileB = path.join(work, 'b.f64');
  fs.writeFileSync(fileA, Buffer.from(a.slice(0, length).buffer));
  fs.writeFileSync(fileB, Buffer.from(b.slice(0, length).buffer));
  const script = 'import numpy as n,sys\na=n.fromfile(sys.argv[1]);b=n.fromfile(sys.argv[2])\n' +
                 'f=n.fft.rfftfreq(len(a),1/float(sys.argv[3]));k=f<=float(sys.argv[4])\n' +
                 'A=n.fft.rfft(a)[k];B=n.fft.rfft(b)[k]\nprint(10*n.log10(n.sum(abs(B-A)**2)/n.sum(abs(A)**2)))\n';
  const out = spawnSync('/usr/bin/python3', ['-c', script, fileA, fileB, String(rate), String(top)]);
  if (out.status !== 0) throw new Error(out.stderr.toString());
  return Number(out.stdout.toString());
}

async function againstNative() {
  console.log('\nThe page\'s WAV (the engine under node, the same bytes) against Debian\'s ngspice 39 through');
  console.log('quorlen-check --repair --vectors v(out),v(in) --resample 48000 and quorlen, 0 to 20 kHz:');
  const simulator = await nodeSimulator(engineFile);
  for (const example of examples) {
    const folder = fs.mkdtempSync(path.join(work, 'native-'));
    const found = readNetlist(example.text);
    const analysis = audioAnalysis(found);
    const netlist = simulatedNetlist(example.text, found, analysis);
    const engine = await simulator.simulate({ netlist, ...simulationCommands(analysis) });
    fs.writeFileSync(path.join(folder, 'engine.raw'), engine.rawfile);
    fs.writeFileSync(path.join(folder, 'native.cir'), netlist);
    spawnSync('ngspice', ['-b', '-r', 'native.raw', 'native.cir'], { cwd: folder });
    const page = converted(folder, 'engine.raw', analysis.rate);
    const ngspice = converted(folder, 'native.raw', analysis.rate);
    console.log(`  ${example.name.padEnd(20)} left (out) ${bandDifferenceDb(ngspice.left, page.left, analysis.rate).toFixed(1)} dB, ` +
                `right (in) ${bandDifferenceDb(ngspice.right, page.right, analysis.rate).toFixed(1)} dB`);
  }
}

// The error of v(out) at TMAX = tstep / k against tstep / 64, on a grid 16 times finer than
// the WAV's rate, 0 to 20 kHz; with the engine's time for each.
async function fidelity() {
  console.log('\nThe step limit: v(out) at TMAX = tstep/k against tstep/64, 0 to 20 kHz (engine under node):');
  const simulator = await nodeSimulator(engineFile);
  for (const example of examples) {
    const found = readNetlist(example.text);
    const base = audioAnalysis(found);
    const fine = 16 * base.rate;
    const onGrid = (bytes) => {
      const buffer = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length);
      const start = buffer.indexOf('Binary:\n') + 8;
      const head = buffer.subarray(0, start).toString('latin1');
      const count = Number(/No\. Variables:\s*(\d+)/.exec(head)[1]);
      const points = Number(/No\. Points:\s*(\d+)/.exec(head)[1]);
      const out = [...head.matchAll(/^\s*\d+\s+(\S+)\s+\S+\s*$/gm)].findIndex((m) => m[1] === 'v(out)');
      const grid = new Float64Array(Math.floor((base.tstop - base.tstart) * fine));
      let j = 0;
      const at = (p, v) => buffer.readDoubleLE(start + 8 * (p * count + v));
      for (let i = 0; i < grid.length; ++i) {
        const t = base.tstart + i / fine;
        while (j < points - 2 && at(j + 1, 0) < t) ++j;
        const f = (t - at(j, 0)) / (at(j + 1, 0) - at(j, 0));
        grid[i] = at(j, out) + f * (at(j + 1, out) - at(j, out));
      }
      return grid;
    };
    const run = async (k) => {
      const analysis = { ...base, tmax: base.tstep / k };
      const began = Date.now();
      const result = await simulator.simulate({ netlist: simulatedNetlist(example.text, found, analysis),
                                                commands: [{ command: 'run', reached: null }], after: base.tstop });
      return { grid: onGrid(result.rawfile), seconds: (Date.now() - began) / 1000 };
    };
    const reference = (await run(64)).grid;
    const figures = [];
    for (const k of [1, 2, 4, 8]) {
      const { grid, seconds } = await run(k);
      figures.push(`/${k}: ${bandDifferenceDb(reference, grid, fine).toFixed(1)} dB in ${seconds.toFixed(2)} s`);
    }
    console.log(`  ${example.name.padEnd(20)} ${figures.join(', ')}`);
  }
}

// quorlen.html as built (the simulator beside it, loaded when a netlist comes) against a copy
// that holds the simulator: the time to the page being ready and its memory then.
async function inlineOrBeside() {
  const inlined = path.join(work, 'quorlen-inline.html');
  const engine = fs.readFileSync(engineFile, 'utf8').replace(/<\/(script)/gi, '<\\/$1');
  fs.writeFileSync(inlined, fs.readFileSync(onePage, 'utf8').replace('</head>', () => `<script>${engine}</script>\n</head>`));
  console.log('\nLoading the one-file page from the disk until it is ready, median of 5 fresh browsers:');
  for (const [what, file] of [['beside (as built)', onePage], ['inside', inlined]]) {
    const times = [];
    const memory = [];
    for (let i = 0; i < 5; ++i) {
      const browser = await puppeteer.launch({ browser: 'chrome', executablePath: '/usr/bin/chromium',
                                               args: ['--no-sandbox'], headless: true });
      const page = await browser.newPage();
      const began = Date.now();
      await page.goto(pathToFileURL(file).href);
      await page.waitForSelector('body[data-state="idle"]');
      times.push((Date.now() - began) / 1000);
      memory.push(browserMemory(browser.process().pid));
      await browser.close();
    }
    console.log(`  simulator ${what.padEnd(18)} ${fs.statSync(file).size} bytes: ready after ${median(times).toFixed(2)} s, ` +
                `the browser holding ${mb(median(memory))}`);
  }
}

try {
  if (process.argv.includes('--inline')) await inlineOrBeside();
  await examplesInThePage();
  await recordingInThePage();
  await againstNative();
  if (process.argv.includes('--fidelity')) await fidelity();
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(0);
