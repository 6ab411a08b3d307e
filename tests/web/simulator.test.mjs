// The page's circuit panel in a real browser, headless: Debian's chromium, or with
// QUORLEN_BROWSER=firefox Debian's firefox-esr (browsers.mjs starts and drives them), on the
// one-file page build/wasm/quorlen.html opened from the disk with quorlen-engine.js beside
// it. The WAV bytes are checked against the same netlist simulated under node by the same
// engine and converted by the native programs (build/release); the page fetches nothing but
// its own files.
//   cd tests/web && npm ci && node --test simulator.test.mjs   (after the release and wasm presets)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startBrowser } from './browsers.mjs';
import { examples } from '../../web/sim-examples.js';
import { readNetlist, audioAnalysis } from '../../web/sim-netlist.js';
import { simulationCommands } from '../../web/sim-plan.js';
import { readWav, recordingDrive } from '../../web/sim-recording.js';
import { nodeSimulator } from './simulator.mjs';
import { wavFile } from './sim-wav.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pageAddress = pathToFileURL(path.join(root, 'build/wasm/quorlen.html')).href;
const engineFile = path.join(root, 'build/wasm/quorlen-engine.js');
const native = path.join(root, 'build/release');
const browserName = process.env.QUORLEN_BROWSER || 'chromium';
const long = Number(process.env.QUORLEN_WAIT || 240000);

let work;
let browser;
let page;
// Every address the page asked for that is none of its files.
const elsewhere = [];
before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorlen-simulator-'));
  browser = await startBrowser(browserName, {
    profile: fs.mkdtempSync(path.join(work, 'profile-')),
    viewport: { width: 1280, height: 800 },
    onRequest: (url) => {
      if (!/^(blob|data|file):/.test(url)) elsewhere.push(url);
    },
  });
  page = browser.page;
});
after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
  assert.deepEqual(elsewhere, [], 'the page fetched nothing from elsewhere');
});

// Loads the page afresh and, unless told not to, opens its circuit panel as a user does.
async function open(address = pageAddress, { panel = true } = {}) {
  await page.goto(address);
  await page.waitForSelector('body[data-state="idle"]', { timeout: 60000 });
  if (panel) await page.click('#circuit > summary');
}

const digest = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The rawfile that the engine under node writes for `netlist` with `commands`, in a folder
// of its own as circuit.raw: that folder.
async function nodeRawfile(netlist, { commands, after }) {
  const simulator = await nodeSimulator(engineFile);
  const result = await simulator.simulate({ netlist, commands, after });
  assert.ok(result.rawfile, result.errors.join('\n'));
  const folder = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(folder, 'circuit.raw'), result.rawfile);
  return folder;
}

// The SHA-256 of the WAV that the native programs make of the rawfile in `folder`.
function nativeWav(folder, vectors, rate) {
  const made = spawnSync(path.join(native, 'quorlen-check'),
                         ['--repair', '--vectors', vectors, '--resample', String(rate), 'circuit.raw'],
                         { cwd: folder, maxBuffer: 1 << 30 });
  assert.equal(made.status, 0, made.stderr.toString());
  fs.writeFileSync(path.join(folder, 'circuit.txt'), made.stdout);
  const converted = spawnSync(path.join(native, 'quorlen'), ['circuit.txt'], { cwd: folder });
  assert.equal(converted.status, 0, converted.stderr.toString());
  return digest(fs.readFileSync(path.join(folder, 'circuit.wav')));
}

async function nodeWav(netlist, plan, vectors, rate) {
  return nativeWav(await nodeRawfile(netlist, plan), vectors, rate);
}

// What the native check says of the rawfile in `folder` for the vectors and the rate.
function nativeDescription(folder, vectors, rate) {
  const described = spawnSync(path.join(native, 'quorlen-check'),
                              ['--json', '--vectors', vectors, '--resample', String(rate), 'circuit.raw'],
                              { cwd: folder, maxBuffer: 1 << 30 });
  return JSON.parse(described.stdout.toString().trim().split('\n')[0]);
}

const finished = 'body[data-state="done"], body[data-state="failed"], body[data-state="stopped"]';

// Waits until the page has finished; where it does not, says where it stands.
async function waitFinished() {
  try {
    await page.waitForSelector(finished, { timeout: long });
  } catch (error) {
    const where = await page.evaluate(() => ['state', 'sim-status', 'status'].map((id) =>
      (id === 'state' ? document.body.dataset.state : document.getElementById(id).textContent)).join(' | '));
    throw new Error(`${error.message}; the page: ${where}`);
  }
}

// What the page shows of the circuit panel and the result.
function shown() {
  return page.evaluate(async () => {
    const $ = (id) => document.getElementById(id);
    const bytes = async (link) => (link.hidden ? null : new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
    const hex = async (data) => (data ? Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', data)))
        .map((b) => b.toString(16).padStart(2, '0')).join('') : '');
    const netlist = await bytes($('netlist-file'));
    return {
      state: document.body.dataset.state,
      status: $('sim-status').textContent,
      analysis: $('analysis').textContent,
      messages: Array.from($('sim-messages').children).map((item) => ({
        line: Number(item.dataset.line), severity: item.className, text: item.textContent })),
      report: $('report').textContent,
      wavDigest: await hex(await bytes($('wav'))),
      netlist: netlist ? new TextDecoder().decode(netlist) : '',
      vectors: [$('sim-left').value, $('sim-right').value],
      rawfileName: $('rawfile').hidden ? '' : $('rawfile').download,
      exportName: $('repaired').hidden ? '' : $('repaired').download,
    };
  });
}

// The texts the status line showed, from now on, kept in the page.
async function watchStatus() {
  await page.evaluate(() => {
    window.statuses = [];
    new MutationObserver(() => window.statuses.push(document.getElementById('sim-status').textContent))
      .observe(document.getElementById('sim-status'), { childList: true, characterData: true, subtree: true });
  });
}

async function setNetlist(text) {
  await page.evaluate((value) => {
    const editor = document.getElementById('netlist');
    editor.value = value;
    editor.dispatchEvent(new Event('change'));
  }, text);
}

async function simulateText(text) {
  await setNetlist(text);
  await page.click('#simulate');
  await waitFinished();
}

// Drops a file of `bytes` on the page, as a user drops one from the desktop.
async function drop(bytes, name) {
  await page.evaluate(({ data, fileName }) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], fileName));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, { data: Buffer.from(bytes).toString('base64'), fileName: name });
}

// The clipper example, simulated for `seconds`.
const shortClipper = (seconds) => examples[0].text.replace(/^\.tran .*$/m, `.tran 20.833333u ${seconds}`);

test('an example is simulated and played, with the bytes the engine gives under node', async () => {
  await open();
  await watchStatus();
  await page.selectOption('#example', 'diode-clipper.cir');
  await waitFinished();
  const result = await shown();
  assert.equal(result.state, 'done', result.status);
  assert.match(result.analysis, /No TMAX was given: the simulator's step is held to 5\.208 µs/);
  assert.match(result.analysis, /48000 Hz/);
  assert.deepEqual(result.vectors, ['v(out)', 'v(in)']);
  assert.match(result.report, /^diode-clipper\.txt, freq 0 Hz, 48001 samples, sr 48000 Hz, starttime 0$/);
  assert.equal(result.rawfileName, 'diode-clipper.raw');
  assert.equal(result.exportName, 'diode-clipper.txt');
  // The progress: simulated time against the stop time, rising.
  const progress = (await page.evaluate(() => window.statuses))
      .map((words) => /: ([\d.]+) (m?s) of 1 s simulated$/.exec(words)).filter(Boolean)
      .map((m) => Number(m[1]) * (m[2] === 'ms' ? 1e-3 : 1));
  assert.ok(progress.length >= 2, JSON.stringify(progress));
  assert.ok(progress.every((value, i) => i === 0 || value >= progress[i - 1]), JSON.stringify(progress));
  const found = readNetlist(result.netlist);
  const folder = await nodeRawfile(result.netlist, simulationCommands(audioAnalysis(found)));
  assert.equal(result.wavDigest, nativeWav(folder, 'v(out),v(in)', 48000));
  // The fidelity of what was simulated, as the native check estimates it of the same rawfile.
  await page.waitForSelector('#sim-fidelity:not([hidden])', { timeout: long });
  const said = await page.textContent('#sim-fidelity');
  const described = nativeDescription(folder, 'v(out),v(in)', 48000);
  const problem = described.problems.find((p) => p.kind === 'fidelity');
  if (problem) assert.ok(said.includes(problem.message), said);
  else assert.match(said, new RegExp(`estimated ${Math.round(described.rawfile.fidelityDecibels)} dB`));
  const duration = await page.evaluate(async () => {
    const player = document.getElementById('player');
    if (player.readyState < 1) await new Promise((resolve) => player.addEventListener('loadedmetadata', resolve, { once: true }));
    return player.duration;
  });
  assert.ok(Math.abs(duration - 48001 / 48000) < 0.01, String(duration));
});

test('a recording dropped on the page drives the source it names', async () => {
  await open();
  await simulateText(shortClipper(0.05));
  assert.equal((await shown()).state, 'done');
  const rate = 22050;
  const samples = Array.from({ length: 4410 }, (_, k) => 0.8 * Math.sin(2 * Math.PI * 330 * k / rate));
  const bytes = wavFile({ rate, channels: 2, bits: 24, samples });
  await drop(bytes, 'guitar.wav');
  await page.waitForFunction(() => /guitar\.wav: 200 ms at 22050 Hz, its 2 channels mixed/
                                     .test(document.getElementById('recording-words').textContent));
  await page.fill('#peak', '2');
  await watchStatus();
  await page.click('#simulate');
  await waitFinished();
  const result = await shown();
  assert.equal(result.state, 'done', result.status);
  assert.match(result.analysis, /The recording \(200 ms\) drives VIN, its loudest sample at 2 V/);
  assert.match(result.report, new RegExp(`, ${Math.floor((4409 / rate) * 48000) + 1} samples, sr 48000 Hz,`));
  const pieces = (await page.evaluate(() => window.statuses)).filter((words) => /of the recording$/.test(words));
  assert.ok(pieces.length >= 2, JSON.stringify(pieces));
  // Under node: the same recording as the page read it, in the same pieces.
  const recording = readWav(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
  const found = readNetlist(result.netlist);
  const drive = recordingDrive(recording, found.sources[0], 2);
  const analysis = { ...audioAnalysis(found), tstart: 0, tstop: drive.duration };
  assert.equal(result.wavDigest, await nodeWav(result.netlist, simulationCommands(analysis, drive.switches),
                                               'v(out),v(in)', 48000));
});

test('errors in the netlist are shown with the user\'s line', async () => {
  await open();
  const netlist = 'Broken clipper\n* a comment\nVIN in 0 SIN(0 1 220)\nR1 in out\nD1 out 0 DX\n' +
                  'C1 out 0 10n\n.model DSIG D(IS=2.52n)\n.tran 20.833333u 0.01\n.end\n';
  await simulateText(netlist);
  let result = await shown();
  assert.equal(result.state, 'failed');
  const warning = result.messages.find((item) => item.line === 4);
  assert.ok(warning && warning.severity === 'warning' && /^line 4: R1 in out — /.test(warning.text),
            JSON.stringify(result.messages));
  assert.match(result.status, /^The simulation failed: line 5: D1 out 0 DX — .*could not find a valid modelname/);
  // An undefined parameter ends the simulator's program: the page says so, with the line.
  await simulateText('Undefined\n.param a=1\nVIN in 0 SIN(0 {b} 220)\nR1 in 0 1k\n.tran 20.833333u 0.01\n.end\n');
  result = await shown();
  assert.equal(result.state, 'failed');
  assert.match(result.status, /^The simulation failed: line 3: VIN in 0 SIN\(0 \{b\} 220\) — .*Undefined parameter \[b\]/);
  // The simulator still works for the next netlist.
  await simulateText(shortClipper(0.01));
  assert.equal((await shown()).state, 'done');
});

test('Stop ends a simulation while the page answers, and the next one runs', async () => {
  await open();
  await setNetlist(shortClipper(30));
  await page.click('#simulate');
  await page.waitForFunction(() => document.getElementById('sim-progress').value > 0, null, { timeout: long });
  // The page answers while the simulator works: a field takes what is typed.
  await page.fill('#peak', '0.5');
  assert.equal(await page.inputValue('#peak'), '0.5');
  await page.click('#stop');
  await page.waitForSelector('body[data-state="stopped"]');
  const result = await shown();
  assert.match(result.status, /^Stopped: \S+: [\d.]+ m?s of 30 s simulated$/);
  assert.equal(await page.isDisabled('#stop'), true);
  await simulateText(shortClipper(0.01));
  assert.equal((await shown()).state, 'done');
});

test('a .param field changes the next simulation, and the result before stays to listen to', async () => {
  await open();
  await simulateText(shortClipper(0.02));
  const first = await shown();
  assert.equal(first.state, 'done');
  await page.fill('#param-drive', '0.2');
  await page.click('#simulate');
  await waitFinished();
  const second = await shown();
  assert.equal(second.state, 'done');
  assert.match(second.netlist.split('\n')[2], /^\.param drive=0\.2$/);
  assert.notEqual(second.wavDigest, first.wavDigest);
  const previous = await page.evaluate(async () => {
    const player = document.getElementById('previous-player');
    const bytes = new Uint8Array(await (await fetch(player.src)).arrayBuffer());
    return { hidden: document.getElementById('previous').hidden, words: document.getElementById('previous-words').textContent,
             digest: Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)))
                 .map((b) => b.toString(16).padStart(2, '0')).join('') };
  });
  assert.deepEqual(previous, { hidden: false, words: 'drive=1.5', digest: first.wavDigest });
});

test('an estimate worse than -80 dB offers a finer step, and the simulation with it reads better', async () => {
  await open();
  // A hard clipper at 5 kHz, whose harmonics want a finer step than a quarter of a sample.
  await simulateText('* hard clipper\nV1 in 0 SIN(0 2 5k)\nR1 in out 1k\nD1 out 0 DCLIP\nD2 0 out DCLIP\n' +
                     'C1 out 0 1n\n.model DCLIP D(IS=4n N=1.9 RS=0.6 CJO=2p M=0.35 TT=10n)\n' +
                     '.tran 20.833333u 0.02\n.end\n');
  await page.waitForSelector('#sim-finer:not([hidden])', { timeout: long });
  const level = async () => Number(/(?:about|estimated) (-?\d+) dB/.exec(await page.textContent('#sim-fidelity'))[1]);
  const coarse = await level();
  assert.ok(coarse > -80, String(coarse));
  const offered = /held to (.+)$/.exec(await page.textContent('#sim-finer'))[1];
  await page.click('#sim-finer');
  await waitFinished();
  const finer = await shown();
  assert.equal(finer.state, 'done', finer.status);
  assert.ok(finer.analysis.includes(`held to ${offered}, finer, as the fidelity estimate`), finer.analysis);
  await page.waitForSelector('#sim-fidelity:not([hidden])', { timeout: long });
  const fine = await level();
  assert.ok(fine < coarse - 20, `${coarse} dB, then ${fine} dB`);
});

test('quorlen.html without the simulator beside it says what is missing', async () => {
  const alone = fs.mkdtempSync(path.join(work, 'alone-'));
  fs.copyFileSync(new URL(pageAddress), path.join(alone, 'quorlen.html'));
  await open(pathToFileURL(path.join(alone, 'quorlen.html')).href);
  await page.selectOption('#example', 'tone-stack.cir');
  await waitFinished();
  const result = await shown();
  assert.equal(result.state, 'failed');
  assert.equal(result.status, 'Failed: the simulator quorlen-engine.js could not be loaded: ' +
                              'it must be in the folder of this page');
});

test('a netlist given to the file input is simulated at once, its .control block not run', async () => {
  await open(pageAddress, { panel: false });
  const file = path.join(work, 'controlled.cir');
  fs.writeFileSync(file, shortClipper(0.5).replace(/^\.tran .*$/m,
    '.control\ntran 20.833333u 0.02\nwrdata out.txt v(out)\nquit\n.endc'));
  await page.setInputFiles('#export', file);
  await waitFinished();
  const result = await shown();
  assert.equal(result.state, 'done', result.status);
  assert.match(result.analysis, /^The tran command of the \.control block is run as a \.tran line/);
  assert.match(result.report, /^controlled\.txt, freq 0 Hz, 961 samples, sr 48000 Hz,/);
  assert.equal(await page.inputValue('#netlist'), fs.readFileSync(file, 'utf8'));
  assert.equal(await page.evaluate(() => document.getElementById('circuit').open), true);
});
