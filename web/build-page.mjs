// Builds the page: the served site (the page's files copied beside the two programs in
// SITE) and the one-file page OUT, which holds the style sheet, the page's modules joined
// into one script, the worker's and the reader's sources and both WebAssembly programs, so
// that it works opened from the disk and fetches nothing.
//   node build-page.mjs WEB SITE OUT
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const [web, site, out] = process.argv.slice(2);
if (!web || !site || !out) {
  console.error('usage: node build-page.mjs WEB SITE OUT');
  process.exit(2);
}
const served = ['index.html', 'quorlen.css', 'quorlen-page.js', 'quorlen-advice.js',
                'quorlen-jobs.js', 'quorlen-numbers.js', 'quorlen-plot.js', 'quorlen-harmonics.js',
                'quorlen-worker.js', 'quorlen-emscripten.js', 'quorlen-reader.js', 'sim-page.js',
                'sim-netlist.js', 'sim-messages.js', 'sim-plan.js', 'sim-recording.js', 'sim-examples.js'];
const read = (folder, name) => fs.readFileSync(path.join(folder, name), 'utf8');
function fail(words) {
  console.error(`build-page: ${words}`);
  process.exit(1);
}

for (const name of served) fs.copyFileSync(path.join(web, name), path.join(site, name));

// The page's modules as one classic script: each module's body in a function of its own,
// its exports returned, its imports taken from the modules before it.
const order = [];
const bodies = new Map();
function addModule(name, from) {
  if (bodies.has(name)) return;
  if (from.includes(name)) fail(`${name} imports itself through ${from.join(', ')}`);
  let body = read(web, name);
  const imports = [];
  body = body.replace(/^import\s*\{([^}]*)\}\s*from\s*'\.\/([^']+)';[ \t]*$/gm, (all, names, file) => {
    imports.push(file);
    const parts = names.split(',').map((part) => part.trim()).filter(Boolean)
        .map((part) => part.replace(/^(\w+)\s+as\s+(\w+)$/, '$1: $2'));
    return `const { ${parts.join(', ')} } = modules['${file}'];`;
  });
  const exported = [];
  body = body.replace(/^export\s+((?:async\s+)?function\*?|const|let|class)\s+([A-Za-z_$][\w$]*)/gm,
                      (all, what, name) => {
                        exported.push(name);
                        return `${what} ${name}`;
                      });
  const left = /^\s*(import|export)\b.*$/m.exec(body);
  if (left) fail(`${name}: cannot join this line: ${left[0]}`);
  for (const file of imports) addModule(file, [...from, name]);
  bodies.set(name, `modules['${name}'] = (() => {\n${body}\nreturn { ${exported.join(', ')} };\n})();\n`);
  order.push(name);
}
addModule('quorlen-page.js', []);
const bundle = `(() => {\n'use strict';\nconst modules = {};\n${order.map((n) => bodies.get(n)).join('\n')}})();\n`;

// Both scripts must read as scripts: a fault of the joining shows here, not in a browser.
function mustParse(name, source) {
  try {
    new vm.Script(source, { filename: name });
  } catch (error) {
    fail(`${name} does not parse: ${error.message}`);
  }
}

// Text inside a <script> element must not close it or open a comment there.
const inScript = (text) => text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
const dataBlock = (id, type, text) => `<script type="${type}" id="${id}">${inScript(text)}</script>\n`;

const workerSource = ['quorlen-web.js', 'quorlen-check-web.js'].map((n) => read(site, n)).join('\n') +
                     '\n' + read(web, 'quorlen-emscripten.js') + '\n' + read(web, 'quorlen-worker.js');
mustParse('the page\'s joined modules', bundle);
mustParse('the worker\'s joined scripts', workerSource);
const wasm = (name) => fs.readFileSync(path.join(site, name)).toString('base64');

let html = read(web, 'index.html');
const styleLink = '<link rel="stylesheet" href="quorlen.css">';
if (!html.includes(styleLink)) fail('index.html has no style sheet link');
html = html.replace(styleLink, () => `<style>\n${read(web, 'quorlen.css')}</style>`);
const moduleScript = /<script type="module" src="quorlen-page.js"[^>]*><\/script>/s;
if (!moduleScript.test(html)) fail('index.html has no script quorlen-page.js');
html = html.replace(moduleScript, () =>
  dataBlock('quorlen-worker-source', 'text/plain', workerSource) +
  dataBlock('quorlen-reader-source', 'text/plain', read(web, 'quorlen-reader.js')) +
  dataBlock('quorlen-wasm', 'application/octet-stream', wasm('quorlen-web.wasm')) +
  dataBlock('quorlen-check-wasm', 'application/octet-stream', wasm('quorlen-check-web.wasm')) +
  `<script>\n${inScript(bundle)}</script>`);
// The one-file page has no other page to point to.
html = html.replace(/<p id="from-disk"[\s\S]*?<\/p>\n/, '');
fs.writeFileSync(out, html);
