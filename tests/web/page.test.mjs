// The page in a real browser: Debian's chromium, headless, driven by playwright-core, on the
// site in build/wasm/site served from 127.0.0.1 by a small server of this test. Every
// expectation comes from the native build (build/release): the report line, the message,
// the check's findings and the WAV bytes.
//   cd tests/web && npm ci && npm test     (after the release and wasm presets are built)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.join(root, 'build/wasm/site');
const native = path.join(root, 'build/release');
const browserPath = process.env.QUORLEN_CHROMIUM || '/usr/bin/chromium';

let server;
let origin;
let context;
let page;
let work;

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
  const repaired = spawnSync(path.join(native, 'quorlen-check'), ['--repair', name],
                             { cwd: folder, maxBuffer: 1 << 30 });
  return {
    report: converted.stdout.toString('utf8').replace(/\r?\n$/, ''),
    message: converted.stderr.toString('utf8').replace(/\r?\n$/, ''),
    wavName,
    wavDigest: wav ? createHash('sha256').update(wav).digest('hex') : '',
    wavSize: wav ? wav.length : 0,
    check: checked.stdout.toString('utf8').trim() === '' ? null :
           JSON.parse(checked.stdout.toString('utf8').trim().split('\n')[0]),
    checkMessage: checked.stderr.toString('utf8').trim(),
    repairs: checked.status !== 0 && repaired.status === 0 && repaired.stdout.length > 0,
  };
}

// Loads the page afresh (with `query` after its address), sets the frequency and the file,
// and waits until it is done.
async function convert(file, frequency = '', query = '') {
  await page.goto(origin + '/' + query);
  await page.fill('#frequency', frequency);
  await page.setInputFiles('#export', file);
  await page.waitForSelector('body[data-state="done"]', { timeout: 300000 });
}

async function shown() {
  return page.evaluate(async () => {
    const $ = (id) => document.getElementById(id);
    const wav = $('wav');
    let wavDigest = '';
    let wavSize = 0;
    if (!wav.hidden) {
      const bytes = await (await fetch(wav.href)).arrayBuffer();
      wavSize = bytes.byteLength;
      wavDigest = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)))
                      .map((b) => b.toString(16).padStart(2, '0'))
                      .join('');
    }
    return {
      report: $('report').textContent,
      message: $('message').textContent,
      wavName: wav.hidden ? '' : wav.download,
      wavDigest,
      wavSize,
      problems: Array.from($('problems').children).map((item) => ({
        kind: item.dataset.kind || '',
        text: item.textContent,
      })),
      repaired: !$('repaired').hidden,
    };
  });
}

// The findings as the page must list them: one item per problem, or "no problem".
function expectFindings(pageProblems, expected) {
  if (!expected.check) {
    assert.equal(pageProblems.length, 1);
    assert.equal(pageProblems[0].text, expected.checkMessage || 'the check gave no result');
    return;
  }
  if (expected.check.problems.length === 0) {
    assert.deepEqual(pageProblems.map((p) => p.text), ['no problem']);
    return;
  }
  assert.equal(pageProblems.length, expected.check.problems.length);
  expected.check.problems.forEach((problem, i) => {
    assert.equal(pageProblems[i].kind, problem.kind);
    assert.ok(pageProblems[i].text.includes(problem.message), `problem ${i}: ${problem.message}`);
    if (problem.fix) assert.ok(pageProblems[i].text.includes(problem.fix), `fix ${i}`);
    for (const line of problem.lines || []) {
      assert.ok(pageProblems[i].text.includes(String(line)), `line ${line} of problem ${i}`);
    }
  });
}

function expectSame(result, expected) {
  assert.equal(result.report, expected.report);
  assert.equal(result.message, expected.message);
  assert.equal(result.wavName, expected.wavName);
  assert.equal(result.wavSize, expected.wavSize);
  assert.equal(result.wavDigest, expected.wavDigest);
  expectFindings(result.problems, expected);
  assert.equal(result.repaired, expected.repairs);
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

before(async () => {
  for (const needed of [path.join(site, 'index.html'), path.join(native, 'quorlen')]) {
    assert.ok(fs.existsSync(needed), `missing ${needed}: build the release and wasm presets`);
  }
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorlen-web-'));
  server = createServer(serve);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update',
                '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  context = await chromium.launchPersistentContext(
      fs.mkdtempSync(path.join(work, 'profile-')),
      { executablePath: browserPath, headless: true, args, viewport: { width: 1200, height: 1400 } });
  page = context.pages()[0] || await context.newPage();
});

after(async () => {
  if (context) await context.close();
  if (server) server.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

test('a sine export converts to the native bytes, plays, and is drawn', async () => {
  const file = path.join(root, 'examples/sine440.txt');
  await convert(file, '440');
  expectSame(await shown(), nativeResult(file, '440'));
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
  assert.ok(await canvasDrawn('signal'), 'the channel plot is drawn');
  assert.ok(await canvasDrawn('steps'), 'the time-step plot is drawn');
  // Zooming in with the keyboard redraws the plot with fewer records.
  const before = await page.textContent('#report');
  await page.focus('#signal');
  await page.keyboard.press('+');
  await page.keyboard.press('ArrowRight');
  assert.ok(await canvasDrawn('signal'));
  assert.equal(await page.textContent('#report'), before);
  fs.mkdirSync(path.join(root, 'build/wasm'), { recursive: true });
  await page.keyboard.press('0');
  await page.screenshot({ path: path.join(root, 'build/wasm/page.png'), fullPage: true });
});

test('exports with problems list the same findings as the native check', async () => {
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
    for (const frequency of ['', '1e3']) {
      await convert(file, frequency);
      expectSame(await shown(), nativeResult(file, frequency));
    }
  }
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
  await page.waitForSelector('body[data-state="done"]', { timeout: 300000 });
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
// converter's input/output error and no WAV file; the check, which reads the export after
// it, must say that it could not read the export rather than that it found no problem.
test('an export changed while it is read gives a read error, not a result', async () => {
  for (const query of ['', '?read-here']) {
    const file = path.join(work, 'changing.txt');
    fs.copyFileSync(largeExport(), file);
    const expected = nativeResult(file, '');
    await page.goto(origin + '/' + query);
    await page.setInputFiles('#export', file);
    await page.waitForFunction(() => document.getElementById('progress').value > 0);
    fs.writeFileSync(file, '0 0 0\n');
    await page.waitForSelector('body[data-state="done"]', { timeout: 300000 });
    const result = await shown();
    if (result.wavName === '') {
      assert.equal(result.report, 'changing.txt, freq 0 Hz,', query);
      assert.match(result.message, /runtime error 3 \(file I\/O error\)/, query);
    } else {
      assert.equal(result.report, expected.report, query);
      assert.equal(result.wavDigest, expected.wavDigest, query);
    }
    assert.equal(result.problems.length, 1, query);
    assert.match(result.problems[0].text, /^quorlen-check: changing\.txt: /, query);
    assert.equal(result.repaired, false, query);
  }
});
