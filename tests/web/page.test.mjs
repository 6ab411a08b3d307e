// The page in a real browser, headless: Debian's chromium, or with QUORLEN_BROWSER=firefox
// Debian's firefox-esr (browsers.mjs starts and drives them). Most tests open the one-file
// page build/wasm/quorlen.html from the disk, as the README tells people to; those of the
// served site (reading ahead in helpers, the served page's word when opened from the disk)
// serve build/wasm/site from 127.0.0.1 by a small server of this test. Every expectation
// comes from the native build (build/release) or from a reference computed here: the report
// line, the message, the check's findings and plans, the WAV bytes, the spectrum's peak and
// level and the distortion.
//   cd tests/web && npm ci && npm test     (after the release and wasm presets are built)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startBrowser } from './browsers.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.join(root, 'build/wasm/site');
const onePage = path.join(root, 'build/wasm/quorlen.html');
const native = path.join(root, 'build/release');
const browserName = process.env.QUORLEN_BROWSER || 'chromium';
const onePageAddress = pathToFileURL(onePage).href;
// The folder shared beside the project (its rawfiles), or where QUORLEN_SHARED says.
const sharedFolder = process.env.QUORLEN_SHARED || path.join(root, '../shared');

let server;
let origin;
let browser;
let page;
let work;
// Every address the pages asked for that is neither theirs nor the file's.
const elsewhere = [];
// Every address asked for while `asked` is an array.
let asked = null;

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};

function serve(request, response) {
  const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const file = path.join(site, name === '/' ? 'index.html' : name);
  if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(response);
}

// The name a WAV file made of `file` is offered for download under.
function downloadName(file) {
  return path.basename(file).replace(/(.)\.[^.]*$/, '$1') + '.wav';
}

function digest(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

// What the native programs make of `file` with the frequency text: run in a folder of
// their own, as a user would run them there.
function nativeResult(file, frequency) {
  const folder = fs.mkdtempSync(path.join(work, 'native-'));
  const name = path.basename(file);
  fs.copyFileSync(file, path.join(folder, name));
  const args = frequency === '' ? [name] : [name, frequency];
  const converted = spawnSync(path.join(native, 'quorlen'), args, { cwd: folder });
  const wavs = fs.readdirSync(folder).filter((entry) => entry !== name && entry.endsWith('.wav'));
  const wavName = wavs[0] || '';
  const wav = wavName ? fs.readFileSync(path.join(folder, wavName)) : null;
  const checked = spawnSync(path.join(native, 'quorlen-check'), ['--json', name], { cwd: folder });
  return {
    file,
    report: converted.stdout.toString('utf8').replace(/\r?\n$/, ''),
    message: converted.stderr.toString('utf8').replace(/\r?\n$/, ''),
    status: converted.status,
    wavName,
    wavDigest: wav ? digest(wav) : '',
    wavSize: wav ? wav.length : 0,
    check: checked.stdout.toString('utf8').trim() === '' ? null :
           JSON.parse(checked.stdout.toString('utf8').trim().split('\n')[0]),
    checkMessage: checked.stderr.toString('utf8').trim(),
  };
}

// The page's final states: done, or failed with the failure said.
const finished = 'body[data-state="done"], body[data-state="failed"]';

// Loads the page afresh (with `query` after its address), sets the frequency and the file,
// and waits until it is done.
async function convert(file, frequency = '', query = '', address = onePageAddress) {
  await page.goto(address + query);
  await page.waitForSelector('body[data-state="idle"]');
  await page.fill('#frequency', frequency);
  await page.setInputFiles('#export', file);
  await page.waitForSelector(finished, { timeout: 300000 });
}

async function shown() {
  return page.evaluate(async () => {
    const $ = (id) => document.getElementById(id);
    const bytesOf = async (link) => {
      if (link.hidden) return { digest: '', size: 0, text: '' };
      const bytes = await (await fetch(link.href)).arrayBuffer();
      const hash = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)))
                       .map((b) => b.toString(16).padStart(2, '0')).join('');
      return { digest: hash, size: bytes.byteLength, bytes: Array.from(new Uint8Array(bytes.slice(0, 0))) };
    };
    const wav = await bytesOf($('wav'));
    return {
      state: document.body.dataset.state,
      status: $('status').textContent,
      report: $('report').textContent,
      message: $('message').textContent,
      wavName: $('wav').hidden ? '' : $('wav').download,
      wavDigest: wav.digest,
      wavSize: wav.size,
      peaks: $('peaks').textContent,
      problems: Array.from($('problems').children).map((item) => ({
        kind: item.dataset.kind || '',
        text: item.textContent,
      })),
      commands: $('commands').hidden ? [] :
                Array.from($('command-list').querySelectorAll('code')).map((code) => code.textContent),
      repair: !$('repair').hidden,
      repairSteps: Array.from($('repair-steps').children).map((item) => item.textContent),
      refusal: $('refusal').hidden ? '' : $('refusal').textContent,
      repairedName: $('repaired').hidden ? '' : $('repaired').download,
      runs: $('run').hidden ? [] : Array.from($('run').options).map((o) => o.textContent),
    };
  });
}

// The findings as the page must list them: one item per problem, each in the check's
// words (its fix where it gives none), and the commands folded away once each.
function expectFindings(result, expected) {
  const pageProblems = result.problems;
  if (!expected.check) {
    assert.equal(pageProblems.length, 1);
    assert.equal(pageProblems[0].text, expected.checkMessage || 'the check gave no result');
    return;
  }
  const problems = expected.check.problems;
  const notes = expected.check.notes || [];
  if (problems.length === 0) {
    assert.deepEqual(pageProblems.slice(0, 1).map((p) => p.text), ['no problem']);
  } else {
    assert.equal(pageProblems.length, problems.length + notes.length);
  }
  problems.forEach((problem, i) => {
    assert.equal(pageProblems[i].kind, problem.kind);
    assert.ok(pageProblems[i].text.includes(problem.message), `problem ${i}: ${problem.message}`);
    if (problem.words) assert.ok(pageProblems[i].text.includes(problem.words), `words ${i}`);
    else if (problem.fix) assert.ok(pageProblems[i].text.includes(problem.fix), `fix ${i}`);
    for (const line of problem.lines || []) {
      assert.ok(pageProblems[i].text.includes(String(line)), `line ${line} of problem ${i}`);
    }
    if (problem.command) assert.ok(result.commands.includes(problem.command), `command ${i}`);
  });
  assert.equal(new Set(result.commands).size, result.commands.length, 'each command once');
}

function expectSame(result, expected) {
  assert.equal(result.report, expected.report);
  assert.equal(result.message, expected.message);
  // The download keeps the user's name: the converter's own cuts it at its first dot.
  assert.equal(result.wavName, expected.wavName ? downloadName(expected.file) : '');
  assert.equal(result.wavSize, expected.wavSize);
  assert.equal(result.wavDigest, expected.wavDigest);
  expectFindings(result, expected);
  // "Done" only where the converter succeeded and wrote its file.
  if (expected.status === 0 && expected.wavName && expected.check && expected.check.readable !== false) {
    assert.equal(result.state, 'done', result.status);
    assert.match(result.status, /^Done: /);
  } else {
    assert.equal(result.state, 'failed');
    assert.match(result.status, /^Failed: /);
  }
}

async function canvasDrawn(id) {
  return page.evaluate((id) => {
    const canvas = document.getElementById(id);
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    // Drawn: some pixel is not transparent.
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i] !== 0) return true;
    return false;
  }, id);
}

// An export of a sine of `hertz` at `rate` Hz, `records` records, amplitude 0.5 both sides.
function sineExport(name, hertz, rate, records) {
  const file = path.join(work, name);
  const lines = [];
  for (let k = 0; k < records; ++k) {
    const t = k / rate;
    const value = (0.5 * Math.sin(2 * Math.PI * hertz * t)).toPrecision(9);
    lines.push(`${t.toPrecision(17)}\t${value}\t${value}\n`);
  }
  fs.writeFileSync(file, lines.join(''));
  return file;
}

before(async () => {
  for (const needed of [path.join(site, 'index.html'), onePage, path.join(native, 'quorlen')]) {
    assert.ok(fs.existsSync(needed), `missing ${needed}: build the release and wasm presets`);
  }
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorlen-web-'));
  server = createServer(serve);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await startBrowser(browserName, {
    profile: fs.mkdtempSync(path.join(work, 'profile-')),
    viewport: { width: 1200, height: 1400 },
    onRequest: (url) => {
      if (asked) asked.push(url);
      if (!url.startsWith(origin) && !/^(blob|data|file):/.test(url)) elsewhere.push(url);
    },
  });
  page = browser.page;
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
  assert.deepEqual(elsewhere, [], 'the pages fetched nothing from elsewhere');
});

test('a sine export converts to the native bytes, plays, and is drawn with a time axis', async () => {
  const file = path.join(root, 'examples/sine440.txt');
  await convert(file, '440');
  const result = await shown();
  expectSame(result, nativeResult(file, '440'));
  // The peaks with the command line's digits.
  assert.match(result.peaks, /left: peak 0\.8 \(-1\.9 dBFS\)/);
  // The player loads the WAV: its duration is that of the frames at the derived rate.
  const duration = await page.evaluate(async () => {
    const player = document.getElementById('player');
    if (player.readyState < 1) {
      await new Promise((resolve, reject) => {
        player.addEventListener('loadedmetadata', resolve, { once: true });
        player.addEventListener('error', () => reject(new Error('audio error')), { once: true });
      });
    }
    return player.duration;
  });
  const records = fs.readFileSync(file, 'utf8').trim().split('\n');
  const first = Number(records[0].split(/\s+/)[0]);
  const last = Number(records[records.length - 1].split(/\s+/)[0]);
  const expectedDuration = records.length * (last - first) / (records.length - 1);
  assert.ok(Math.abs(duration - expectedDuration) < 0.01, `duration ${duration}`);
  for (const id of ['signal', 'steps', 'spectrum']) assert.ok(await canvasDrawn(id), id);
  // The time axis in ms with ticks; a clean export's steps are "uniform".
  const ticks = JSON.parse(await page.getAttribute('#signal', 'data-time-ticks'));
  assert.ok(ticks.length >= 3 && ticks.every((t) => /^[\d.]+ (s|ms)$/.test(t.words)),
            JSON.stringify(ticks));
  assert.equal(await page.getAttribute('#steps', 'data-uniform'), 'yes');
  // The readout under the pointer: the time and both values there.
  const box = await page.locator('#signal').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 3);
  assert.match(await page.textContent('#readout'), /record \d+ · [\d.]+ (s|ms) · left -?[\d.]+ · right/);
  // Zooming in with the keyboard redraws the plot with fewer records.
  const before = await page.textContent('#report');
  await page.focus('#signal');
  await page.keyboard.press('+');
  await page.keyboard.press('ArrowRight');
  assert.ok(await canvasDrawn('signal'));
  assert.equal(await page.textContent('#report'), before);
});

// The run of the left lane's trace pixels in each pixel column of the upper (left) half of
// the signal plot, right of the lane's name: {top, bottom}, top -1 where the column has none;
// and that half's height and the plot's time ticks.
const leftLaneColumns = () => page.evaluate(() => {
  const canvas = document.getElementById('signal');
  const { width, height } = canvas;
  const pixels = canvas.getContext('2d').getImageData(0, 0, width, height).data;
  // The left lane's colour, as drawn: the plot's own colour for it.
  const probe = document.createElement('canvas').getContext('2d');
  probe.fillStyle = getComputedStyle(document.body).getPropertyValue('--left').trim();
  probe.fillRect(0, 0, 1, 1);
  const [r, g, b] = probe.getImageData(0, 0, 1, 1).data;
  const near = (i) => Math.abs(pixels[i] - r) + Math.abs(pixels[i + 1] - g) + Math.abs(pixels[i + 2] - b) < 90;
  const ratio = window.devicePixelRatio || 1;
  const columns = [];
  for (let x = Math.round(120 * ratio); x < width - 12 * ratio; ++x) {
    let top = -1;
    let bottom = -1;
    for (let y = 0; y < height / 2; ++y) {
      if (near((y * width + x) * 4)) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
    columns.push({ top, bottom });
  }
  return { columns, half: Math.ceil(height / 2), view: canvas.dataset.timeTicks };
});

// The columns of the left lane's trace, and how many of them do not touch the one before.
async function traceGaps() {
  const { columns, view } = await leftLaneColumns();
  let previous = null;
  let gaps = 0;
  let drawn = 0;
  for (const column of columns) {
    if (column.top < 0) {
      previous = null;
      continue;
    }
    ++drawn;
    if (previous && (column.top > previous.bottom + 1 || column.bottom < previous.top - 1)) ++gaps;
    previous = column;
  }
  return { gaps, columns: drawn, view };
}

test('a trace stays connected when zoomed to a few records a pixel', async () => {
  await convert(path.join(root, 'examples/sine440.txt'));
  // Dragged across: zoom to the span, then on to 1 to 8 records a pixel.
  const box = await page.locator('#signal').boundingBox();
  for (const [from, to] of [[0.1, 0.9], [0.2, 0.3], [0.3, 0.6]]) {
    await page.mouse.move(box.x + box.width * from, box.y + 20);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * to, box.y + 30, { steps: 4 });
    await page.mouse.up();
  }
  let gaps = await traceGaps();
  assert.ok(gaps.columns > 500, JSON.stringify(gaps));
  assert.equal(gaps.gaps, 0, JSON.stringify(gaps));
  // Sparse: a few dozen pixels a record, a polyline through marked records.
  await page.focus('#signal');
  for (let i = 0; i < 6; ++i) await page.keyboard.press('+');
  gaps = await traceGaps();
  assert.ok(gaps.columns > 500, JSON.stringify(gaps));
  assert.equal(gaps.gaps, 0, JSON.stringify(gaps));
});

test('exports with problems list the same findings as the native check, in words', async () => {
  const folder = path.join(root, 'examples/wrong');
  for (const name of fs.readdirSync(folder).filter((entry) => entry.endsWith('.txt')).sort()) {
    const file = path.join(folder, name);
    await convert(file);
    expectSame(await shown(), nativeResult(file, ''));
  }
});

test('bad inputs give the native report line and findings', async () => {
  const cases = {
    'binary.bin': Buffer.from(Array.from({ length: 20000 }, (_, i) => (i * 7919 + 13) % 256)),
    'empty.txt': Buffer.alloc(0),
    'words.txt': Buffer.from('no numbers here\njust words, and more words\n'),
    'one.txt': Buffer.from('0 1 2\n'),
  };
  for (const [name, bytes] of Object.entries(cases)) {
    const file = path.join(work, name);
    fs.writeFileSync(file, bytes);
    const expected = nativeResult(file, '');
    if (expected.check && expected.check.recognised && expected.check.recognised.kind !== 'text') {
      continue;  // not a text export: the next test's case
    }
    for (const frequency of ['', '1e3']) {
      await convert(file, frequency);
      expectSame(await shown(), nativeResult(file, frequency));
    }
  }
});

test('peaks with the command line digits, and inf named', async () => {
  const file = path.join(work, 'peaks.txt');
  fs.writeFileSync(file, '0 0.5 0.7152388095855713\n1e-5 1e39 0.1\n2e-5 0.25 -0.3\n3e-5 0.1 0.2\n');
  await convert(file);
  const result = await shown();
  assert.match(result.peaks, /right: peak 0\.7152388 \(/);
  assert.doesNotMatch(result.peaks, /0\.71523880/);
  assert.match(result.peaks, /left: .*holds inf \(1 value/);
  // A peak far beyond full scale in the %.7g form too.
  const huge = path.join(work, 'huge.txt');
  fs.writeFileSync(huge, '0 0.5 1e16\n1e-5 0.25 -0.3\n2e-5 0.1 0.2\n');
  await convert(huge);
  assert.match((await shown()).peaks, /right: peak 1e\+16 \(320\.0 dBFS\); above full scale/);
  const note = await page.evaluate(() => document.getElementById('signal').dataset.drawn);
  assert.equal(note, 'yes');
});

test('a PNG image is no text export: said so, and no WAV offered', async (t) => {
  const file = path.join(work, 'image.png');
  fs.writeFileSync(file, Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
                                        Buffer.alloc(4000, 7)]));
  const expected = nativeResult(file, '');
  if (!expected.check || !expected.check.recognised) {
    t.skip('the check does not yet say what a file is ("recognised")');
    return;
  }
  await convert(file);
  const result = await shown();
  assert.equal(result.wavName, '');
  assert.match(result.status, /^Not a text export: image\.png/);
  assert.equal(await page.getAttribute('#spectrum', 'data-empty'), 'spectrum: none, as no WAV file was made');
  assert.equal(result.problems[0].kind, 'not-a-text-export');
  assert.ok(result.problems[0].text.includes(expected.check.problems[0].message));
});

test('a repair: the plan in words, "Repair and convert", one repaired name', async () => {
  // A header line in an export named .dat: the repair drops it.
  const file = path.join(work, 'many.dat');
  fs.writeFileSync(file, 'time v(left) v(right)\n' +
                   fs.readFileSync(path.join(root, 'examples/sine440.txt'), 'utf8'));
  const expected = nativeResult(file, '');
  await convert(file);
  let result = await shown();
  assert.ok(result.repair, 'the repair is offered');
  if (expected.check.plan) {
    assert.deepEqual(result.repairSteps, expected.check.plan.steps.map((step) => step.words));
    assert.ok(result.commands.includes(expected.check.plan.command));
  }
  await page.click('#repair-button');
  await page.waitForFunction(() => document.getElementById('repaired').hidden === false &&
                                   document.body.dataset.state === 'done', null, { timeout: 60000 });
  result = await shown();
  assert.equal(result.repairedName, 'many-repaired.dat');
  if (expected.check.plan) assert.match(expected.check.plan.command, /many-repaired\.dat/);
  // The repaired export converts to what the native programs make of the native repair.
  const repaired = spawnSync(path.join(native, 'quorlen-check'),
                             expected.check.plan ? [...expected.check.plan.arguments, file] : ['--repair', file],
                             { maxBuffer: 1 << 28 });
  assert.equal(repaired.status, 0);
  const repairedFile = path.join(work, 'many-repaired.dat');
  fs.writeFileSync(repairedFile, repaired.stdout);
  const nativeRepaired = nativeResult(repairedFile, '');
  assert.equal(result.report, nativeRepaired.report);
  assert.equal(result.wavName, 'many-repaired.wav');
  assert.equal(result.wavDigest, nativeRepaired.wavDigest);
});

test('the resample rate is checked as it is typed, by the limits the native check keeps', async () => {
  await convert(path.join(root, 'examples/wrong/adaptive.txt'));
  assert.ok((await shown()).repair, 'the adaptive export offers a repair');
  const cases = [
    ['48k', /not a number in Hz.*48000/],
    ['forty', /not a number in Hz/],
    ['0', /out of range.*0\.50000003 to 268435447 Hz/],
    ['48000', /^48000 Hz$/],
  ];
  for (const [typed, expected] of cases) {
    await page.fill('#rate', typed);
    assert.match(await page.textContent('#rate-check'), expected, typed);
    assert.equal(await page.isDisabled('#repair-button'), !/^48000$/.test(typed), typed);
  }
  // A value on each side of each limit, taken or refused as the native check takes it a
  // --resample rate (on an export so short that every rate gives a few records).
  const short = path.join(work, 'short.txt');
  fs.writeFileSync(short, '0 0 0\n1e-7 0.1 0.1\n3e-7 0.2 0.2\n4e-7 0.1 0.1\n');
  const edges = [['0.50000002', false], ['0.50000003', true], ['268435447.99', true], ['268435448', false]];
  for (const [typed, taken] of edges) {
    const answered = spawnSync(path.join(native, 'quorlen-check'), ['--resample', typed, short]);
    assert.equal(answered.status === 0, taken, `the native check and ${typed}`);
    await page.fill('#rate', typed);
    const said = await page.textContent('#rate-check');
    assert.equal(/out of range/.test(said), !taken, `${typed}: ${said}`);
    assert.equal(await page.isDisabled('#repair-button'), !taken, typed);
  }
});

test('a refused repair is shown with its reason', async () => {
  // A 4-column wrdata export whose second time column disagrees with the first: no repair is
  // certain, and the reason is said.
  const file = path.join(work, 'refused.txt');
  fs.writeFileSync(file, '0 0.1 0.2 0.3\n1e-5 0.2 0.1 0.3\n2e-5 0.3 0.1 0.3\n');
  const expected = nativeResult(file, '');
  await convert(file);
  let result = await shown();
  if (expected.check.plan && expected.check.plan.verified === false) {
    assert.ok(result.refusal.includes(expected.check.plan.refusal), result.refusal);
    return;
  }
  assert.ok(result.repair);
  await page.click('#repair-button');
  await page.waitForFunction(() => !document.getElementById('refusal').hidden);
  await page.waitForSelector(finished);
  result = await shown();
  const refused = spawnSync(path.join(native, 'quorlen-check'), ['--repair', path.basename(file)],
                            { cwd: path.dirname(file) });
  assert.notEqual(refused.status, 0);
  assert.ok(result.refusal.includes(refused.stderr.toString().trim().split('\n')[0]), result.refusal);
  assert.match(result.status, /^Failed: the repair/);
});

test('several runs offer a run choice', async (t) => {
  const file = path.join(work, 'runs.txt');
  const run = (n) => Array.from({ length: 200 }, (_, k) => `${(k / 48000).toPrecision(17)} ${(n / 10).toFixed(1)} 0.1\n`).join('');
  fs.writeFileSync(file, run(1) + run(2) + run(3));
  const expected = nativeResult(file, '');
  if (!Array.isArray(expected.check.runs) || expected.check.runs.length < 2) {
    t.skip('the check does not yet list runs');
    return;
  }
  await convert(file);
  let result = await shown();
  assert.equal(result.runs.length, 3);
  assert.match(result.runs[2], /^run 3 of 3/);
  // Another run chosen: the check plans again, and every rendering of the plan follows it.
  await page.selectOption('#run', '2');
  await page.waitForFunction(() => /run 2 of 3/.test(document.getElementById('repair-steps').textContent));
  let planned = nativeJson(file, ['--json', '--run', '2']).plan;
  result = await shown();
  assert.deepEqual(result.repairSteps, planned.steps.map((step) => step.words));
  assert.ok(result.commands.includes(planned.command), JSON.stringify(result.commands));
  // Then a rate: the steps and the command are the check's for both choices.
  await page.fill('#rate', '44100');
  await page.keyboard.press('Tab');  // the field left: its change takes effect
  await page.waitForFunction(() => /44100 Hz/.test(document.getElementById('repair-steps').textContent));
  planned = nativeJson(file, ['--json', '--run', '2', '--resample', '44100']).plan;
  result = await shown();
  assert.deepEqual(result.repairSteps, planned.steps.map((step) => step.words));
  assert.ok(result.commands.includes(planned.command), JSON.stringify(result.commands));
  await page.fill('#rate', '');
  await page.keyboard.press('Tab');  // the field left: its change takes effect
  await page.waitForFunction(() => !/44100 Hz/.test(document.getElementById('repair-steps').textContent));
  await page.click('#repair-button');
  await page.waitForFunction(() => document.getElementById('repaired').hidden === false &&
                                   document.body.dataset.state === 'done', null, { timeout: 60000 });
  result = await shown();
  const kept = spawnSync(path.join(native, 'quorlen-check'), ['--repair', '--run', '2', file]);
  assert.equal(kept.status, 0, kept.stderr.toString());
  const keptFile = path.join(work, result.repairedName);
  fs.writeFileSync(keptFile, kept.stdout);
  assert.equal(result.wavDigest, nativeResult(keptFile, '').wavDigest);
});

test('the time-step plot: uniform within what the printed digits explain, else not', async () => {
  // Time stamps of 7 significant digits: steps that differ by tens of ppm, all explained by
  // the digits printed.
  const file = path.join(work, 'seven.txt');
  const lines = [];
  for (let k = 0; k < 48000; ++k) lines.push(`${(1 + k / 48000).toPrecision(7)} 0.1 0.1\n`);
  fs.writeFileSync(file, lines.join(''));
  const cases = [[file, 'yes'], [path.join(root, 'examples/sine440.txt'), 'yes'],
                 [path.join(root, 'examples/wrong/adaptive.txt'), 'no']];
  for (const [name, uniform] of cases) {
    await convert(name);
    assert.equal(await page.getAttribute('#steps', 'data-uniform'), uniform, name);
  }
});

// What the native check makes of `file` with `args`, run in the file's folder.
function nativeJson(file, args) {
  const checked = spawnSync(path.join(native, 'quorlen-check'), [...args, path.basename(file)],
                            { cwd: path.dirname(file) });
  return JSON.parse(checked.stdout.toString('utf8').trim().split('\n')[0]);
}

// The WAV bytes the native programs make of a rawfile with the repair's arguments.
function nativeRawWav(file, args) {
  const text = spawnSync(path.join(native, 'quorlen-check'), [...args, path.basename(file)],
                         { cwd: path.dirname(file), maxBuffer: 1 << 28 });
  assert.equal(text.status, 0, text.stderr.toString());
  const textFile = path.join(work, `${path.basename(file, '.raw')}-native.txt`);
  fs.writeFileSync(textFile, text.stdout);
  return nativeResult(textFile, '').wavDigest;
}

const rawfileChoices = () => page.evaluate(() => ({
  left: document.getElementById('left-vector').value,
  right: document.getElementById('right-vector').value,
  options: Array.from(document.getElementById('left-vector').options).map((o) => o.value),
  run: document.getElementById('run').hidden ? '' : document.getElementById('run').value,
  rate: document.getElementById('rate').value,
}));

// Waits for the page to have converted what the choices made of a rawfile.
async function rawfileConverted() {
  await page.waitForFunction(() => document.getElementById('repaired').hidden === false &&
                                   ['done', 'failed'].includes(document.body.dataset.state) &&
                                   document.getElementById('repair').dataset.planning !== 'yes',
                             null, { timeout: 60000 });
}

// A rawfile is an input like any other: converted and plotted at once with the check's
// first choices, its vectors, runs and rate offered as choices, and every choice carried
// into the check's plan, its command and the WAV file.
test('a rawfile is converted at once, and each choice reaches its command and its WAV', async (t) => {
  const raw = path.join(sharedFolder, 'rawfiles/TRAN.raw');
  if (!fs.existsSync(raw)) {
    t.skip('no rawfiles beside the project');
    return;
  }
  const file = path.join(work, 'TRAN.raw');
  fs.copyFileSync(raw, file);
  const expected = nativeJson(file, ['--json']);
  await convert(file);
  await rawfileConverted();
  let result = await shown();
  let choices = await rawfileChoices();
  const [left, right] = expected.rawfile.defaultVectors;
  assert.equal(choices.left, left);
  assert.equal(choices.right, right || left);
  const names = expected.rawfile.variables.filter((v) => v.kind !== 'time').map((v) => v.name);
  assert.deepEqual(choices.options, names);
  // Plotted without a click; said in words, not as a problem in red.
  assert.equal(await page.getAttribute('#signal', 'data-drawn'), 'yes');
  assert.ok(!result.problems.some((p) => p.kind === 'not-a-text-export'), JSON.stringify(result.problems));
  assert.match(await page.textContent('#rawfile-about'), /^TRAN\.raw: a simulator's rawfile \(binary/);
  assert.equal(result.repairedName, 'TRAN.txt');
  assert.equal(result.wavName, 'TRAN.wav');
  const firstArgs = ['--repair', '--vectors', `${left},${right || left}`, '--resample', choices.rate];
  assert.equal(result.wavDigest, nativeRawWav(file, firstArgs));
  assert.ok(result.commands.includes(expected.rawfile.command), JSON.stringify(result.commands));
  // Other vectors and another rate: the check's command for them, and their WAV.
  await page.selectOption('#left-vector', names[names.length - 1]);
  await rawfileConverted();
  await page.fill('#rate', '48000');
  await page.keyboard.press('Tab');  // the field left: its change takes effect
  await page.waitForFunction(() => document.getElementById('repair').dataset.planning === 'yes' ||
                                   /48000/.test(document.getElementById('command-list').textContent));
  await rawfileConverted();
  result = await shown();
  choices = await rawfileChoices();
  assert.equal(choices.left, names[names.length - 1]);
  const vectors = `${names[names.length - 1]},${right || left}`;
  const chosen = nativeJson(file, ['--json', '--vectors', vectors, '--resample', '48000']);
  assert.ok(result.commands.includes(chosen.rawfile.command), JSON.stringify(result.commands));
  assert.equal(result.wavDigest, nativeRawWav(file, ['--repair', '--vectors', vectors, '--resample', '48000']));
});

test('a stepped rawfile: the run and the rate chosen reach the command', async (t) => {
  const raw = path.join(sharedFolder, 'rawfiles/TRAN_-_STEP.raw');
  if (!fs.existsSync(raw)) {
    t.skip('no rawfiles beside the project');
    return;
  }
  const file = path.join(work, 'stepped.raw');
  fs.copyFileSync(raw, file);
  await convert(file);
  await rawfileConverted();
  const runs = (await shown()).runs;
  assert.ok(runs.length > 2, JSON.stringify(runs));
  await page.selectOption('#run', '2');
  await rawfileConverted();
  await page.fill('#rate', '48000');
  await page.keyboard.press('Tab');  // the field left: its change takes effect
  await page.waitForFunction(() => /--run 2 --resample 48000/.test(document.getElementById('command-list').textContent),
                             null, { timeout: 60000 });
  await rawfileConverted();
  const result = await shown();
  const choices = await rawfileChoices();
  const expected = nativeJson(file, ['--json', '--vectors', `${choices.left},${choices.right}`,
                                     '--run', '2', '--resample', '48000']);
  assert.ok(result.commands.includes(expected.rawfile.command), JSON.stringify(result.commands));
  // Readable at a phone's width: nothing wider than the screen.
  await page.setViewportSize({ width: 375, height: 800 });
  try {
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 375);
  } finally {
    await page.setViewportSize({ width: 1200, height: 1400 });
  }
});

// A binary rawfile of a 1 kHz sine at 48 kHz (left) beside 0.25 (right): `whole` complete
// points and `partial` bytes of one more, under a header whose No. Points: says `counted`.
function rawfileWritten(name, counted, whole, partial) {
  const header = ['Title: a simulation stopped early', 'Date: Thu Jan  1 00:00:00 2026',
                  'Plotname: Transient Analysis', 'Flags: real', 'No. Variables: 3',
                  `No. Points: ${counted}`, 'Variables:', '\t0\ttime\ttime',
                  '\t1\tv(left)\tvoltage', '\t2\tv(right)\tvoltage', 'Binary:', ''].join('\n');
  const data = Buffer.alloc(whole * 24 + partial);
  for (let k = 0; k < whole; ++k) {
    data.writeDoubleLE(k / 48000, k * 24);
    data.writeDoubleLE(0.5 * Math.sin(2 * Math.PI * 1000 * k / 48000), k * 24 + 8);
    data.writeDoubleLE(0.25, k * 24 + 16);
  }
  const file = path.join(work, name);
  fs.writeFileSync(file, Buffer.concat([Buffer.from(header, 'latin1'), data]));
  return file;
}

// A rawfile that a simulation left cut short, or with no count of its points, is refused
// by the check as it stands: the page says so in the check's words and offers the complete
// points; a choice made before that is planned, not converted; once they are chosen, every
// plan, command and WAV keeps to them.
test('a rawfile cut short offers its complete points, and every choice keeps to them', async () => {
  const cases = [['cut.raw', '100', 60, 12], ['uncounted.raw', '0', 45, 0]];
  for (const [name, counted, whole, partial] of cases) {
    const file = rawfileWritten(name, counted, whole, partial);
    const refusal = nativeResult(file, '').checkMessage;
    const described = nativeJson(file, ['--json', '--complete-points']);
    assert.equal(described.rawfile.points, whole, name);
    await convert(file);
    let result = await shown();
    assert.equal(result.state, 'failed', name);
    assert.equal(result.wavName, '', name);
    assert.deepEqual(result.problems.map((problem) => problem.text), [refusal], name);
    assert.match(await page.textContent('#cut-short'), new RegExp(`its ${whole} complete points can be converted`));
    assert.equal(await page.textContent('#repair-button'), `Convert the ${whole} complete points`);
    assert.deepEqual(result.commands, [described.rawfile.command], name);
    // Other vectors, before the points are chosen: the check's command for them, no WAV yet.
    await page.selectOption('#left-vector', 'v(right)');
    await page.waitForFunction(() => /'v\(right\),v\(right\)'/.test(document.getElementById('command-list').textContent) &&
                                     document.getElementById('repair').dataset.planning !== 'yes');
    const vectors = ['--vectors', 'v(right),v(right)', '--complete-points'];
    result = await shown();
    assert.deepEqual(result.commands, [nativeJson(file, ['--json', ...vectors]).rawfile.command], name);
    assert.equal(result.state, 'failed', name);
    assert.equal(result.wavName, '', name);
    await page.click('#repair-button');
    await rawfileConverted();
    result = await shown();
    assert.equal(result.state, 'done', result.status);
    assert.match(await page.textContent('#cut-short'), new RegExp(`^Only its ${whole} complete points are converted`));
    assert.equal(result.wavDigest, nativeRawWav(file, ['--repair', ...vectors]), name);
    // Then a rate: converted at once, still of the complete points only.
    await page.fill('#rate', '44100');
    await page.keyboard.press('Tab');  // the field left: its change takes effect
    await page.waitForFunction(() => /--resample 44100/.test(document.getElementById('command-list').textContent));
    await rawfileConverted();
    result = await shown();
    const resampled = [...vectors, '--resample', '44100'];
    assert.ok(result.commands.includes(nativeJson(file, ['--json', ...resampled]).rawfile.command),
              JSON.stringify(result.commands));
    assert.equal(result.wavDigest, nativeRawWav(file, ['--repair', ...resampled]), name);
  }
});

// The fidelity problem the check names for a rawfile's points stays in view once the text
// made of it is shown (the resampled text no longer shows the simulator's steps), follows
// the vectors chosen, and is absent where the check names none.
test('a rawfile\'s fidelity is said in the check\'s words, for the vectors chosen, else nothing', async (t) => {
  const names = ['TRAN.raw', 'tran_xyce.ascii.raw'];
  if (!names.every((name) => fs.existsSync(path.join(sharedFolder, 'rawfiles', name)))) {
    t.skip('no rawfiles beside the project');
    return;
  }
  const expectFidelity = (result, expected) => {
    const said = result.problems.filter((p) => p.kind === 'fidelity');
    const named = expected.problems.filter((p) => p.kind === 'fidelity');
    assert.equal(said.length, named.length, JSON.stringify(said));
    named.forEach((problem, i) => {
      assert.ok(said[i].text.includes(problem.message), said[i].text);
      assert.ok(said[i].text.includes(problem.words), said[i].text);
      // The TMAX that the words refer to, which no command carries.
      assert.ok(said[i].text.includes(`fix: ${problem.fix}`), said[i].text);
    });
    return named.length;
  };
  let named = 0;
  for (const name of names) {
    const file = path.join(work, name);
    fs.copyFileSync(path.join(sharedFolder, 'rawfiles', name), file);
    await convert(file);
    await rawfileConverted();
    named += expectFidelity(await shown(), nativeJson(file, ['--json']));
  }
  assert.ok(named > 0, 'one of the rawfiles has a fidelity problem');
  // Another vector on the left: the estimate of those points.
  const file = path.join(work, names[0]);
  await convert(file);
  await rawfileConverted();
  const { options, right, left } = await rawfileChoices();
  const other = options.find((option) => option !== left);
  await page.selectOption('#left-vector', other);
  await rawfileConverted();
  const rate = await page.inputValue('#rate');
  expectFidelity(await shown(), nativeJson(file, ['--json', '--vectors', `${other},${right}`,
                                                  ...(rate ? ['--resample', rate] : [])]));
});

// A rawfile refused with nothing to offer: the check's refusal as the status, no WAV.
test('a rawfile refused with nothing to offer says why, offers no WAV and is not done', async (t) => {
  const timeOnly = path.join(work, 'time-only.raw');
  fs.writeFileSync(timeOnly, 'Title: t\nDate: x\nPlotname: Transient Analysis\nFlags: real\n' +
                   'No. Variables: 1\nNo. Points: 3\nVariables:\n\t0\ttime\ttime\n' +
                   'Values:\n0\t0\n1\t1e-3\n2\t2e-3\n');
  const files = [timeOnly];
  const ac = path.join(sharedFolder, 'rawfiles/AC.raw');
  if (fs.existsSync(ac)) {
    files.push(path.join(work, 'AC.raw'));
    fs.copyFileSync(ac, files[1]);
  } else {
    t.diagnostic('no AC.raw beside the project: the time-only plot alone');
  }
  for (const file of files) {
    const expected = nativeJson(file, ['--json']);
    assert.equal(expected.readable, false);
    await convert(file);
    const result = await shown();
    assert.equal(result.state, 'failed', result.status);
    assert.equal(result.status, `Refused: ${path.basename(file)}: ${expected.error}`);
    assert.equal(result.wavName, '');
    assert.equal(result.repair, false);
  }
});

test('the spectrum of a 1 kHz sine peaks at 1 kHz, within a bin', async () => {
  const file = sineExport('tone.txt', 1000, 48000, 48000);
  await convert(file);
  const { peak, bin } = await page.evaluate(() => ({
    peak: Number(document.getElementById('spectrum').dataset.peakLeft),
    bin: Number(document.getElementById('spectrum').dataset.binWidth),
  }));
  assert.ok(bin > 0 && bin < 10, `bin width ${bin}`);
  assert.ok(Math.abs(peak - 1000) <= bin, `peak at ${peak} Hz`);
});

// The distortion of a clipped sine, by an independent reference: the amplitude of each
// harmonic from one Hann-windowed sum over the whole export at that frequency.
function referenceThd(file, frequency, rate) {
  const rows = fs.readFileSync(file, 'utf8').trim().split('\n').map((line) => line.trim().split(/\s+/).map(Number));
  const values = rows.map((row) => Math.fround(row[1]));
  const n = values.length;
  const amplitude = (hertz) => {
    let re = 0;
    let im = 0;
    let weights = 0;
    for (let k = 0; k < n; ++k) {
      const w = 0.5 - 0.5 * Math.cos((2 * Math.PI * k) / n);
      const phase = (2 * Math.PI * hertz * k) / rate;
      re += w * values[k] * Math.cos(phase);
      im -= w * values[k] * Math.sin(phase);
      weights += w;
    }
    return (2 * Math.hypot(re, im)) / weights;
  };
  const fundamental = amplitude(frequency);
  let rest = 0;
  for (let h = 2; h <= 10 && h * frequency < rate / 2; ++h) rest += amplitude(h * frequency) ** 2;
  return 20 * Math.log10(Math.sqrt(rest) / fundamental);
}

function clipperExport() {
  const folder = fs.mkdtempSync(path.join(work, 'clipper-'));
  fs.copyFileSync(path.join(root, 'examples/clipper.cir'), path.join(folder, 'clipper.cir'));
  const ran = spawnSync('ngspice', ['-b', 'clipper.cir'], { cwd: folder });
  if (ran.error || !fs.existsSync(path.join(folder, 'clipper.raw'))) return null;
  // The example's own route: the band-limited 48 kHz export made from its rawfile.
  const file = path.join(folder, 'clipper.txt');
  const output = fs.openSync(file, 'w');
  const made = spawnSync(path.join(native, 'quorlen-check'),
    ['--repair', '--vectors', 'v(out),right', '--resample', '48000', 'clipper.raw'],
    { cwd: folder, stdio: ['ignore', output, 'pipe'] });
  fs.closeSync(output);
  assert.equal(made.status, 0, made.stderr.toString());
  return file;
}

// Where the check names aliases, the band where they show is marked on the spectrum: from
// 0.4535 of the rate to half of it; nothing on a clean export.
test('the spectrum marks the alias band where the check names aliases, and only there', async () => {
  const aliased = path.join(work, 'aliased.txt');
  const lines = [];
  for (let k = 0; k <= 9600; ++k) {
    const t = k / 48000;
    const value = 0.8 * Math.sin(2 * Math.PI * 1000 * t) + 0.01 * Math.sin(2 * Math.PI * 23100 * t);
    lines.push(`${t.toPrecision(17)} ${value.toPrecision(9)} ${(-value).toPrecision(9)}\n`);
  }
  fs.writeFileSync(aliased, lines.join(''));
  const clean = sineExport('clean-sine.txt', 1000, 48000, 9601);
  for (const [file, named] of [[aliased, true], [clean, false]]) {
    const expected = nativeResult(file, '');
    assert.equal(expected.check.problems.some((p) => p.kind === 'fidelity'), named, path.basename(file));
    await convert(file);
    await page.waitForSelector('#spectrum[data-drawn="yes"]');
    const band = await page.getAttribute('#spectrum', 'data-band');
    if (named) assert.deepEqual(JSON.parse(band), [0.4535 * 48000, 24000]);
    else assert.equal(band, '');
  }
});

test('the THD of the clipper example agrees with a reference within 0.1 dB', async (t) => {
  const file = clipperExport();
  if (!file) {
    t.skip('ngspice is not installed');
    return;
  }
  await convert(file, '440');
  const rate = Number(/sr ([\d.]+) Hz/.exec(await page.textContent('#report'))[1]);
  const shownDb = Number(await page.getAttribute('#thd li[data-side="left"]', 'data-db'));
  const expected = referenceThd(file, 440, rate);
  assert.ok(Math.abs(shownDb - expected) < 0.1, `page ${shownDb} dB, reference ${expected} dB`);
  assert.match(await page.textContent('#thd'), /left: THD [\d.]+ % \(-?[\d.]+ dB\), harmonics 2 to 10 of 440 Hz/);
  // The screenshots for the README, wide and phone-sized, when asked for: a test run leaves
  // the checkout as it was.
  await page.keyboard.press('Escape');
  if (browserName === 'chromium' && process.env.QUORLEN_SCREENSHOTS) {
    await page.screenshot({ path: path.join(root, 'docs/page-1200.png'), fullPage: true });
  }
});

test('at 375 px the page is readable: nothing wider than the screen, no labels overlapping', async () => {
  await page.setViewportSize({ width: 375, height: 800 });
  try {
    const file = clipperExport() || path.join(root, 'examples/sine440.txt');
    await convert(file, '440');
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 375, `the page is ${width} px wide`);
    for (const id of ['signal', 'steps']) {
      const ticks = JSON.parse(await page.getAttribute(`#${id}`, 'data-time-ticks'));
      assert.ok(ticks.length >= 2, id);
      for (let i = 1; i < ticks.length; ++i) {
        assert.ok(ticks[i].left > ticks[i - 1].right, `${id}: ${JSON.stringify(ticks)}`);
      }
    }
    if (browserName === 'chromium' && process.env.QUORLEN_SCREENSHOTS) {
      await page.screenshot({ path: path.join(root, 'docs/page-375.png'), fullPage: true });
    }
  } finally {
    await page.setViewportSize({ width: 1200, height: 1400 });
  }
});

// The one file, opened from the disk: the same page, converting with the native bytes, and
// asking for nothing beyond itself and the chosen file.
test('quorlen.html opened from a file:// address converts with the native bytes', async () => {
  const address = onePageAddress;
  asked = [];
  try {
    for (const name of ['sine440.txt', 'wrong/header.txt']) {
      const file = path.join(root, 'examples', name);
      await convert(file, '440', '', address);
      expectSame(await shown(), nativeResult(file, '440'));
    }
  } finally {
    // Only the page itself, the chosen files, and the Blob URLs it made (its workers, the
    // WAV file).
    assert.deepEqual(asked.filter((url) => url !== address && !/^(blob|data|file):/.test(url)), []);
    asked = null;
  }
  const ids = await page.evaluate(() => Array.from(document.querySelectorAll('[id]')).map((e) => e.id));
  for (const id of ['export', 'frequency', 'report', 'wav', 'problems', 'spectrum', 'thd', 'rate']) {
    assert.ok(ids.includes(id), id);
  }
});

// A browser that lets a page from the disk start its workers (Firefox) runs it as it is.
test('the served page opened from the disk says in one line to open quorlen.html, or works', async () => {
  const address = pathToFileURL(path.join(site, 'index.html')).href;
  await page.goto(address);
  await page.waitForSelector('body[data-state="failed"], body[data-state="idle"]');
  if (await page.getAttribute('body', 'data-state') === 'idle') {
    const file = path.join(root, 'examples/sine440.txt');
    await convert(file, '440', '', address);
    expectSame(await shown(), nativeResult(file, '440'));
    return;
  }
  const said = await page.evaluate(() => {
    const line = document.getElementById('from-disk');
    return { hidden: line.hidden, text: line.textContent.replace(/\s+/g, ' ').trim(),
             link: line.querySelector('a').getAttribute('href') };
  });
  assert.equal(said.hidden, false);
  assert.match(said.text, /^Opened from the disk, this page cannot start its workers: open quorlen\.html/);
  assert.equal(said.link, '../quorlen.html');
});

// An export of more than 50 MB: more than one slice however the file is read.
function largeExport() {
  const file = path.join(work, 'large.txt');
  if (!fs.existsSync(file)) {
    fs.writeFileSync(file, execFileSync(path.join(root, 'examples/generate-sine.sh'),
                                        ['1200000', '96000'], { maxBuffer: 1 << 30 }));
  }
  assert.ok(fs.statSync(file).size > 50e6);
  return file;
}

test('a 50 MB export converts with the progress bar moving and the page answering', async () => {
  const file = largeExport();
  await page.goto(origin + '/');
  await page.waitForSelector('body[data-state="idle"]');
  // The page notes every value the bar shows while it works.
  await page.evaluate(() => {
    window.progressSeen = [];
    const bar = document.getElementById('progress');
    const look = () => {
      if (!window.progressSeen.includes(bar.value)) window.progressSeen.push(bar.value);
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  await page.setInputFiles('#export', file);
  // While the worker converts, the page itself goes on answering.
  await page.waitForFunction(() => document.getElementById('progress').value > 0);
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'working');
  await page.waitForSelector(finished, { timeout: 300000 });
  const seen = await page.evaluate(() => window.progressSeen);
  assert.ok(seen.filter((value) => value > 0 && value < 1).length >= 2, `progress ${seen}`);
  expectSame(await shown(), nativeResult(file, ''));
});

// Where the browser can suspend WebAssembly, helpers read the file ahead in slices; ?read-here
// has each program read its slices itself. Both give the native bytes and findings, with
// records and lines cut at every slice's edge.
test('reading ahead and reading in place give the same results', async () => {
  const cuts = path.join(work, 'cuts.txt');
  // Long lines of several shapes, CR LF ends and a value wrapped over a line end: across
  // 4 MiB slices, every kind of field ends at some slice's edge.
  const lines = [];
  for (let k = 0, length = 0; length < 9 << 20; ++k) {
    const time = (k / 48000).toPrecision(17);
    lines.push(k % 97 === 5 ? `${time} 0.${k}\r\n-0.${k} \r\n`
                            : `${time}\t0.${k % 1000}e-1\t-${k % 7}.5\r\n`);
    length += lines[lines.length - 1].length;
  }
  fs.writeFileSync(cuts, lines.join(''));
  for (const file of [cuts, largeExport()]) {
    const expected = nativeResult(file, '');
    for (const query of ['', '?read-here']) {
      await convert(file, '', query);
      expectSame(await shown(), expected);
    }
  }
});

// An export changed on disk while the page reads it can no longer be read. The change comes
// while the conversion runs: the conversion either finishes first or stops with the
// converter's input/output error and no WAV file, and the page says "Failed", not "Done";
// the check, which reads the export after it, must say that it could not read the export
// rather than that it found no problem.
test('an export changed while it is read gives a read error and a failure, not a result', async () => {
  for (const query of ['', '?read-here']) {
    const file = path.join(work, 'changing.txt');
    fs.copyFileSync(largeExport(), file);
    const expected = nativeResult(file, '');
    await page.goto(origin + '/' + query);
    await page.waitForSelector('body[data-state="idle"]');
    await page.setInputFiles('#export', file);
    await page.waitForFunction(() => document.getElementById('progress').value > 0);
    fs.writeFileSync(file, '0 0 0\n');
    await page.waitForSelector(finished, { timeout: 300000 });
    const result = await shown();
    if (result.wavName === '') {
      assert.equal(result.report, 'changing.txt, freq 0 Hz,', query);
      assert.match(result.message, /runtime error 3 \(file I\/O error\)/, query);
      assert.equal(result.state, 'failed', query);
      assert.match(result.status, /^Failed: changing\.txt: .*runtime error 3/, query);
    } else {
      assert.equal(result.report, expected.report, query);
      assert.equal(result.wavDigest, expected.wavDigest, query);
    }
    assert.equal(result.problems.length, 1, query);
    assert.match(result.problems[0].text, /^quorlen-check: changing\.txt: /, query);
    assert.equal(result.repairedName, '', query);
  }
});

// Names quorlen cannot be given as they are: the page converts under a name of its own, with
// the native bytes, and offers the WAV file (and a repair) under the user's name.
test('names with blanks and dots convert, and the downloads keep the user\'s names', async () => {
  const sine = fs.readFileSync(path.join(root, 'examples/sine440.txt'));
  const nativeWav = nativeResult(path.join(root, 'examples/sine440.txt'), '').wavDigest;
  const cases = [
    ['clean (1).txt', 'clean (1).wav'],
    ['amp test.v2.txt', 'amp test.v2.wav'],
    ['-leading.txt', '-leading.wav'],
    ['take.wav', 'take.wav'],
  ];
  for (const [name, wavName] of cases) {
    const folder = fs.mkdtempSync(path.join(work, 'names-'));
    fs.writeFileSync(path.join(folder, name), sine);
    await convert(path.join(folder, name));
    const result = await shown();
    assert.equal(result.state, 'done', `${name}: ${result.status}`);
    assert.equal(result.wavName, wavName, name);
    assert.equal(result.wavDigest, nativeWav, name);
    assert.ok(!result.problems.some((p) => p.kind === 'output-name'), `${name}: ${JSON.stringify(result.problems)}`);
  }
  // An export and its repair: downloads named apart, each the user's name with .wav.
  const folder = fs.mkdtempSync(path.join(work, 'dots-'));
  const file = path.join(folder, 'run.2024.dat');
  fs.writeFileSync(file, Buffer.concat([Buffer.from('time v(l) v(r)\n'), sine]));
  await convert(file);
  assert.equal((await shown()).wavName, 'run.2024.wav');
  await page.click('#repair-button');
  await page.waitForFunction(() => document.getElementById('repaired').hidden === false &&
                                   document.body.dataset.state === 'done', null, { timeout: 60000 });
  const repaired = await shown();
  assert.equal(repaired.repairedName, 'run.2024-repaired.dat');
  assert.equal(repaired.wavName, 'run.2024-repaired.wav');
});

// The frequency field has one reading, quorlen's: the report line's, the harmonics' and
// the distortion's.
test('the frequency is read as quorlen reads it, for the report line and the harmonics', async () => {
  const file = sineExport('reading.txt', 440, 48000, 24000);
  for (const typed of ['440 Hz', '1.5d3', '&H1B8']) {
    await convert(file, typed);
    const expected = nativeResult(file, typed);
    const result = await shown();
    expectSame(result, expected);
    const hertz = Number(/freq (\S+) Hz/.exec(expected.report)[1]);
    assert.equal(await page.textContent('#frequency-read'), `quorlen reads ${hertz} Hz`, typed);
    const thd = await page.textContent('#thd');
    assert.ok(!/Give the frequency/.test(thd), `${typed}: ${thd}`);
    const named = hertz >= 1000 ? `${hertz / 1000} kHz` : `${hertz} Hz`;
    // Harmonics of that frequency, a tone of the sine or not.
    assert.ok(thd.includes(named), `${typed}: ${thd}`);
  }
});

// A tone with a known distortion: a 0.99 full-scale sine and 1 % of its third harmonic, each
// on a whole number of periods of the spectrum's blocks, so that its THD is -40 dB.
function distortedExport() {
  const file = path.join(work, 'distorted.txt');
  const rate = 48000;
  const lines = [];
  for (let k = 0; k < rate; ++k) {
    const phase = (2 * Math.PI * 750 * k) / rate;
    const value = (0.99 * Math.sin(phase) + 0.0099 * Math.sin(3 * phase)).toPrecision(9);
    lines.push(`${(k / rate).toPrecision(17)}\t${value}\t${value}\n`);
  }
  fs.writeFileSync(file, lines.join(''));
  return file;
}

const thdShown = () => page.evaluate(() => Array.from(document.querySelectorAll('#thd li')).map((item) => ({
  side: item.dataset.side || '', db: item.dataset.db === undefined ? null : Number(item.dataset.db),
  needs: item.dataset.needs || '', text: item.textContent,
})));

// Zooms by dragging across the signal plot from `a` to `b` (fractions of its width), and
// waits for the spectrum of the new span.
async function dragZoom(a, b) {
  const box = await page.locator('#signal').boundingBox();
  const before = await page.getAttribute('#spectrum', 'data-records');
  await page.mouse.move(box.x + box.width * a, box.y + 30);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * b, box.y + 40, { steps: 4 });
  await page.mouse.up();
  await page.waitForFunction((records) => document.getElementById('spectrum').dataset.records !== records,
                             before, { timeout: 30000 });
  await page.waitForFunction(() => document.querySelectorAll('#thd li').length > 0);
}

test('the THD of the span shown, or how long a span it needs; labels to the digits the bins give', async () => {
  await convert(distortedExport(), '750');
  let thd = await thdShown();
  assert.ok(Math.abs(thd[0].db + 40) < 0.1, JSON.stringify(thd));
  // The peak's level is the tone's, wherever it falls between bins; its frequency has the
  // digits that bins of 5.86 Hz give.
  assert.ok(Math.abs(Number(await page.getAttribute('#spectrum', 'data-level-left')) - 20 * Math.log10(0.99)) < 0.1);
  const labels = JSON.parse(await page.getAttribute('#spectrum', 'data-labels'));
  assert.ok(labels.some((label) => /^750 Hz -0\.1 dB$/.test(label.words)), JSON.stringify(labels));
  // About 60 ms: blocks of 2048 records, 32 periods each.
  await dragZoom(0.2, 0.26);
  thd = await thdShown();
  assert.ok(Math.abs(thd[0].db + 40) < 0.1, JSON.stringify(thd));
  assert.match(thd[0].text, /over the span shown/);
  // Then about 4 ms: too few periods in a block for the harmonics to lie apart.
  await dragZoom(0.1, 0.165);
  thd = await thdShown();
  assert.equal(thd.length, 1, JSON.stringify(thd));
  assert.equal(thd[0].needs, 'span');
  assert.match(thd[0].text, /zoom out to a span of at least 10\.7 ms/);
  const binWidth = Number(await page.getAttribute('#spectrum', 'data-bin-width'));
  assert.ok(binWidth > 100, `bin width ${binWidth}`);
  for (const label of JSON.parse(await page.getAttribute('#spectrum', 'data-labels'))) {
    if (/dB$/.test(label.words)) assert.match(label.words, /^\d+00 Hz |^\d\.\d kHz /, label.words);
  }
});

// The player: a click on a plot plays from there, with a playhead on each plot; the span
// shown plays on its own, once or looped; the keys do the same on a focused plot.
test('a playhead on each plot, click to play from there, the span shown, the loop and the keys', async () => {
  const file = sineExport('player.txt', 440, 8000, 80000);  // 10 s
  await convert(file);
  const box = await page.locator('#signal').boundingBox();
  await page.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2);
  await page.waitForFunction(() => !document.getElementById('player').paused);
  const state = () => page.evaluate(() => {
    const player = document.getElementById('player');
    const head = (id) => {
      const element = document.getElementById(id);
      return element.hidden ? null : element.getBoundingClientRect().left;
    };
    return { time: player.currentTime, paused: player.paused, signal: head('signal-playhead'),
             steps: head('steps-playhead') };
  });
  let now = await state();
  assert.ok(now.time >= 7.4 && now.time < 8.5, JSON.stringify(now));
  assert.ok(now.signal !== null && now.steps !== null, JSON.stringify(now));
  assert.ok(Math.abs(now.signal - (box.x + box.width * 0.75)) < box.width * 0.1, JSON.stringify(now));
  // Space pauses on the focused plot.
  await page.focus('#signal');
  await page.keyboard.press(' ');
  await page.waitForFunction(() => document.getElementById('player').paused);
  // The span shown, 0.2 s of it, played once: it stops at the span's end.
  await dragZoom(0.5, 0.6);
  await page.focus('#signal');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.getElementById('player').paused);
  await page.waitForFunction(() => document.getElementById('player').paused, null, { timeout: 10000 });
  now = await state();
  const span = JSON.parse(await page.getAttribute('#player', 'data-span'));
  assert.ok(span.from > 4 && span.to - span.from < 1.5, JSON.stringify(span));
  assert.ok(Math.abs(now.time - span.to) < 0.03, JSON.stringify({ now, span }));
  // Looped: still within the span after more than its length.
  await page.keyboard.press('l');
  assert.equal(await page.evaluate(() => document.getElementById('loop').checked), true);
  await page.click('#play-span');
  await new Promise((resolve) => setTimeout(resolve, 1.5 * 1000 * (span.to - span.from) + 200));
  now = await state();
  assert.ok(!now.paused && now.time >= span.from - 0.01 && now.time <= span.to + 0.05,
            JSON.stringify({ now, span }));
  await page.evaluate(() => document.getElementById('player').pause());
});

// The top edge of the left lane's trace in each column of the plot.
async function traceTops() {
  const { columns, half } = await leftLaneColumns();
  return columns.map((column) => (column.top < 0 ? half : column.top));
}

test('a steady tone draws as a steady band, and the waveform is on the first screen', async () => {
  await page.setViewportSize({ width: 1280, height: 800 });
  try {
    // Half a period of 1 kHz in each pixel column of the whole export.
    await convert(sineExport('steady.txt', 1000, 48000, 24000));
    const tops = await traceTops();
    assert.ok(Math.max(...tops) - Math.min(...tops) <= 1, `top edge from ${Math.min(...tops)} to ${Math.max(...tops)}`);
    const box = await page.locator('#signal').boundingBox();
    const scrolled = await page.evaluate(() => window.scrollY);
    assert.ok(scrolled === 0 && box.y + box.height <= 800, JSON.stringify(box));
  } finally {
    await page.setViewportSize({ width: 1200, height: 1400 });
  }
});

test('a refusal shows no peak, a negative rate is out of range, no band of 0 ppm, times in their own unit', async () => {
  const png = path.join(work, 'refused.png');
  fs.writeFileSync(png, Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
                                       Buffer.alloc(4000, 7)]));
  await convert(png);
  assert.equal((await shown()).peaks, '');
  // Three runs: steps whose band the check does not give.
  const runs = path.join(work, 'stepped.txt');
  const run = (n) => Array.from({ length: 200 }, (_, k) => `${(k / 48000).toPrecision(17)} ${(n / 10).toFixed(1)} 0.1\n`).join('');
  fs.writeFileSync(runs, run(1) + run(2) + run(3));
  await convert(runs);
  const note = await page.evaluate(() => document.getElementById('steps').dataset.note || '');
  assert.ok(!/±0 ppm/.test(note), note);
  await page.fill('#rate', '-1');
  assert.match(await page.textContent('#rate-check'), /^-1 Hz is out of range/);
  // A few ms far from the start: ticks in ms, not hundreds of thousands of µs.
  await convert(sineExport('late.txt', 440, 48000, 24000));
  await dragZoom(0.4, 0.6);
  await dragZoom(0.45, 0.5);
  const ticks = JSON.parse(await page.getAttribute('#signal', 'data-time-ticks'));
  assert.ok(ticks.length >= 2 && ticks.every((tick) => /^2\d\d(\.\d+)? ms$/.test(tick.words)), JSON.stringify(ticks));
});

test('at 375 px the spectrum\'s labels meet no other label', async () => {
  await page.setViewportSize({ width: 375, height: 800 });
  try {
    await convert(distortedExport(), '750');
    const labels = JSON.parse(await page.getAttribute('#spectrum', 'data-labels'));
    assert.ok(labels.length > 4, JSON.stringify(labels));
    for (let i = 0; i < labels.length; ++i) {
      for (let j = i + 1; j < labels.length; ++j) {
        const [a, b] = [labels[i], labels[j]];
        const apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
        assert.ok(apart, `${a.words} meets ${b.words}`);
      }
    }
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= 375);
  } finally {
    await page.setViewportSize({ width: 1200, height: 1400 });
  }
});
