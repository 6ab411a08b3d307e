// The page's benchmark on a large export: it prints figures and judges none. The time from
// choosing the file to the WAV file being ready and to the whole run (conversion, check,
// time steps, spectrum) being done, against the native converter on the same file; the
// spectrum job's own time; the memory each job's program took, beside the convert job's
// budget of 2 x WAV + 64 MB; and the browser's peak memory over its idle state, while
// converting and over the whole run. The page keeps its figures only when asked with
// ?measure.
//   cd tests/web && node measure.mjs [MEGABYTES]      (default 100)
import { createServer } from 'node:http';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { browserMemory } from './browser-memory.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.join(root, 'build/wasm/site');
const megabytes = Number(process.argv[2] || 100);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorlen-measure-'));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm' };

const file = path.join(work, 'large.txt');
// generate-sine.sh writes about 46 bytes a record.
const records = Math.round(megabytes * 1e6 / 46);
execFileSync('sh', ['-c', `"$0" ${records} 96000 > "$1"`,
                     path.join(root, 'examples/generate-sine.sh'), file]);
const size = fs.statSync(file).size;

// The native converter's times over ten runs, sorted.
function nativeSeconds() {
  const runs = [];
  for (let i = 0; i < 10; ++i) {
    const began = process.hrtime.bigint();
    spawnSync(path.join(root, 'build/release/quorlen'), [path.basename(file)], { cwd: work });
    runs.push(Number(process.hrtime.bigint() - began) / 1e9);
  }
  return runs.sort((a, b) => a - b);
}

const median = (sorted) => sorted[sorted.length >> 1];

const server = createServer((request, response) => {
  const name = new URL(request.url, 'http://x').pathname;
  const target = path.join(site, name === '/' ? 'index.html' : name);
  if (!target.startsWith(site) || !fs.existsSync(target)) return response.writeHead(404).end();
  response.writeHead(200, { 'Content-Type': types[path.extname(target)] || 'application/octet-stream' });
  fs.createReadStream(target).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync'];
if (process.getuid() === 0) args.push('--no-sandbox');

// Each run in a browser of its own, so that no run's memory is given back during another.
const seconds = [];
const taken = {};
let peak = 0;
let peakConverting = 0;
for (let run = 0; run < 5; ++run) {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, args });
  const page = context.pages()[0] || await context.newPage();
  const browserPid = Number(execFileSync('pgrep', ['-o', '-f', `user-data-dir=${profile}`]).toString());
  await page.goto(`http://127.0.0.1:${server.address().port}/?measure`);
  await page.waitForSelector('body[data-state="idle"]');
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const idle = browserMemory(browserPid);
  const samples = [];
  const began = Date.now();
  const sampler = setInterval(() => samples.push([Date.now() - began, browserMemory(browserPid) - idle]),
                              25);
  await page.setInputFiles('#export', file);
  await page.waitForSelector('body[data-state="done"], body[data-state="failed"]', { timeout: 600000 });
  clearInterval(sampler);
  const [converted, done, spectrum, memory] = await page.evaluate(() => [
    Number(document.body.dataset.convertedAfter) / 1000,
    Number(document.body.dataset.doneAfter) / 1000,
    Number(document.body.dataset.spectrumAfter) / 1000, JSON.parse(document.body.dataset.memory)]);
  // The plots drawn again whole, and zoomed in to a hundredth, a few times each: the time
  // of one drawing of the channels, the time steps and the spectrum.
  const drawing = [];
  for (const key of ['0', '+', '+', '+', '+', '+', '+', '+', '0']) {
    await page.focus('#signal');
    await page.keyboard.press(key);
    drawing.push(await page.evaluate(() => Number(document.body.dataset.drawnIn)));
  }
  seconds.push([converted, done, spectrum, Math.max(...drawing) / 1000]);
  for (const [t, bytes] of samples) {
    peak = Math.max(peak, bytes);
    if (t <= converted * 1000) peakConverting = Math.max(peakConverting, bytes);
  }
  for (const [job, parts] of Object.entries(memory)) {
    // What the job holds: the heap in use where the program tells it (WebAssembly memory
    // reserved but never written costs nothing), else all of its memory.
    const total = Object.entries(parts).reduce((sum, [part, bytes]) =>
      sum + (part === 'module' && parts.heapInUse !== undefined ? 0 : bytes), 0);
    if (!taken[job] || total > taken[job].total) taken[job] = { total, parts };
  }
  await context.close();
}
server.close();

const native = nativeSeconds();
const wavBytes = fs.statSync(path.join(work, 'large.wav')).size;
const converted = seconds.map((s) => s[0]).sort((a, b) => a - b);
const done = seconds.map((s) => s[1]).sort((a, b) => a - b);
const figure = (sorted) => `median ${median(sorted).toFixed(3)} s, best ${sorted[0].toFixed(3)} s`;
const ratio = (sorted) => `${(median(sorted) / median(native)).toFixed(2)} x native ` +
                          `(best against best ${(sorted[0] / native[0]).toFixed(2)} x)`;
console.log(`export: ${(size / 1e6).toFixed(1)} MB, ${records} records; WAV ${(wavBytes / 1e6).toFixed(1)} MB`);
console.log(`native quorlen, 10 runs: ${figure(native)}`);
console.log(`page, WAV ready, 5 runs: ${figure(converted)} = ${ratio(converted)}`);
console.log(`page, all done (conversion, check, time steps, spectrum): ${figure(done)} = ${ratio(done)}`);
console.log(`the spectrum job alone (${records} records, both channels): ` +
            `${figure(seconds.map((s) => s[2]).sort((a, b) => a - b))}`);
console.log(`the plots drawn once (${records} records), slowest of 9 zooms: ` +
            `${figure(seconds.map((s) => s[3]).sort((a, b) => a - b))}`);
const budget = 2 * wavBytes + 64e6;
const inMegabytes = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;
console.log(`the convert job's budget: 2 x WAV + 64 MB = ${inMegabytes(budget)}; it took ` +
            `${taken.convert ? inMegabytes(taken.convert.total) : '?'} ` +
            '(its heap in use, file slices, files written and output)');
console.log(`taken by each job's program (heap in use, else WebAssembly memory; file slices, ` +
            `files written, output; the WebAssembly memory reserved beside), most of 5 runs: ` +
            Object.entries(taken).map(([job, { total, parts }]) => `${job} ${inMegabytes(total)} (` +
                Object.entries(parts).map(([part, bytes]) => `${part} ${inMegabytes(bytes)}`)
                    .join(', ') + ')').join('; '));
console.log(`every process of the browser over idle, peak while converting: ` +
            `${inMegabytes(peakConverting)}; peak over the whole run: ${inMegabytes(peak)}`);
fs.rmSync(work, { recursive: true, force: true });
