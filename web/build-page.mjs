// Builds the page: the served site SITE and the one-file page OUT, from the page's sources
// in WEB and the two programs as emscripten built them in PROGRAMS.
//   node build-page.mjs WEB PROGRAMS SITE OUT
// The page's modules are joined by esbuild from quorlen-page.js along its imports, so that
// the modules the page uses are those its imports name, and an import that names no file
// stops the build. The worker's script is the programs' glue, quorlen-emscripten.js and
// quorlen-worker.js joined; the reader stands alone. The site holds exactly what is served:
//   index.html  quorlen.css  quorlen-page.js  quorlen-worker.js  quorlen-reader.js
//   quorlen-web.wasm  quorlen-check-web.wasm
// and the one-file page the same, each inside it, so that it works opened from the disk and
// fetches nothing.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const [web, programs, site, out] = process.argv.slice(2);
if (!web || !programs || !site || !out) {
  console.error('usage: node build-page.mjs WEB PROGRAMS SITE OUT');
  process.exit(2);
}
const esbuild = process.env.QUORLEN_ESBUILD || 'esbuild';
function fail(words) {
  console.error(`build-page: ${words}`);
  process.exit(1);
}
const read = (folder, name) => {
  const file = path.join(folder, name);
  if (!fs.existsSync(file)) fail(`${file} is missing`);
  return fs.readFileSync(file, 'utf8');
};

// The page's modules as one classic script.
function bundle() {
  try {
    return execFileSync(esbuild, [path.join(web, 'quorlen-page.js'), '--bundle', '--format=iife',
                                  '--charset=utf8', '--log-level=error'],
                        { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    if (error.code === 'ENOENT') fail(`${esbuild} is not installed (Debian's package esbuild)`);
    fail(`the page's modules do not join:\n${error.stderr || error.message}`);
  }
  return '';
}

// Both scripts must read as scripts: a fault of the joining shows here, not in a browser.
function mustParse(name, source) {
  try {
    new vm.Script(source, { filename: name });
  } catch (error) {
    fail(`${name} does not parse: ${error.message}`);
  }
}

const pageScript = bundle();
const workerScript = ['quorlen-web.js', 'quorlen-check-web.js'].map((n) => read(programs, n))
                         .concat(['quorlen-emscripten.js', 'quorlen-worker.js'].map((n) => read(web, n)))
                         .join('\n');
const readerScript = read(web, 'quorlen-reader.js');
mustParse('the page\'s joined modules', pageScript);
mustParse('the worker\'s joined scripts', workerScript);
const wasmNames = ['quorlen-web.wasm', 'quorlen-check-web.wasm'];
const wasm = Object.fromEntries(wasmNames.map((name) => {
  const file = path.join(programs, name);
  if (!fs.existsSync(file)) fail(`${file} is missing`);
  return [name, fs.readFileSync(file)];
}));

const html = read(web, 'index.html');
const styleLink = '<link rel="stylesheet" href="quorlen.css">';
if (!html.includes(styleLink)) fail('index.html has no style sheet link');
const moduleScript = /<script type="module" src="quorlen-page.js"[^>]*><\/script>/s;
if (!moduleScript.test(html)) fail('index.html has no script quorlen-page.js');

// The served site, made afresh so that nothing of an earlier build stays in it.
fs.rmSync(site, { recursive: true, force: true });
fs.mkdirSync(site, { recursive: true });
const write = (name, bytes) => fs.writeFileSync(path.join(site, name), bytes);
write('index.html', html);
write('quorlen.css', read(web, 'quorlen.css'));
write('quorlen-page.js', pageScript);
write('quorlen-worker.js', workerScript);
write('quorlen-reader.js', readerScript);
for (const name of wasmNames) write(name, wasm[name]);

// Text inside a <script> element must not close it or open a comment there.
const inScript = (text) => text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
const dataBlock = (id, type, text) => `<script type="${type}" id="${id}">${inScript(text)}</script>\n`;

let one = html.replace(styleLink, () => `<style>\n${read(web, 'quorlen.css')}</style>`);
one = one.replace(moduleScript, () =>
  dataBlock('quorlen-worker-source', 'text/plain', workerScript) +
  dataBlock('quorlen-reader-source', 'text/plain', readerScript) +
  dataBlock('quorlen-wasm', 'application/octet-stream', wasm['quorlen-web.wasm'].toString('base64')) +
  dataBlock('quorlen-check-wasm', 'application/octet-stream',
            wasm['quorlen-check-web.wasm'].toString('base64')) +
  `<script>\n${inScript(pageScript)}</script>`);
// The one-file page has no other page to point to.
one = one.replace(/<p id="from-disk"[\s\S]*?<\/p>\n/, '');
fs.writeFileSync(out, one);
