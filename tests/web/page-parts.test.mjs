// The page's parts that need no browser, under node: numbers in the command line's "%.7g"
// form against Python's printf-style formatting on random values, the rate field's check,
// the repaired export's name, the repair's arguments with the user's choices, and the
// page's build.
//   cd tests/web && node --test page-parts.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkRate, chosenArguments, repairedName } from '../../web/quorlen-advice.js';
import { programName, stemOf, userNameOf } from '../../web/quorlen-names.js';
import { gForm } from '../../web/quorlen-numbers.js';

test('gForm writes what printf "%.7g" writes', () => {
  // Random doubles over many magnitudes, the float values the WAV holds among them, and
  // the edges of the fixed and the exponent forms.
  const values = [0, -0, 1, -1, 0.7152388095855713, 1e16, 10000000272564224, 9999999.5, 999999.95,
                  0.0001, 0.00009999999, 123456789, 1.5, 2.5e-5, 3.4028234663852886e38,
                  // ties on the exact binary value: printf takes the even neighbour
                  123456.25, 123456.75, 1234567.5, 1234568.5, 9999999.5, -1792428.5];
  let seed = 12345;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  for (let i = 0; i < 3000; ++i) {
    const value = (random() - 0.5) * 10 ** Math.floor(random() * 40 - 20);
    values.push(i % 2 ? Math.fround(value) : value);
  }
  const expected = execFileSync('python3', ['-c',
    'import sys\nfor line in sys.stdin: print("%.7g" % float(line))'],
    { input: values.map((v) => (Object.is(v, -0) ? '-0.0' : v.toPrecision(17))).join('\n') + '\n' })
      .toString().trim().split('\n');
  values.forEach((value, i) => assert.equal(gForm(value), expected[i], `${value}`));
  assert.deepEqual([Infinity, -Infinity, NaN].map((v) => gForm(v)), ['inf', '-inf', 'nan']);
});

test('the rate field takes plain Hz within the limits it is given and says why not', () => {
  // Limits of the form the check's module gives (the browser tests take the real ones).
  const limits = { lowest: 0.75, highest: 1000, lowestShown: 1, highestShown: 999 };
  const cases = [
    ['', { rate: null }],
    ['48000', { rate: 48000 }, null],
    [' 441.5 ', { rate: 441.5 }],
    ['480 Hz', { rate: 480 }],
    ['4.8e2', { rate: 480 }],
    ['0.75', { rate: 0.75 }],
    ['1000', { rate: 1000 }],
  ];
  for (const [typed, expected, given = limits] of cases) {
    assert.deepEqual(checkRate(typed, given), expected, typed);
  }
  const refused = [
    ['48k', /"48k" is not a number in Hz: .* 48000 for 48k/],
    ['96 kHz', /"96 kHz" is not a number in Hz: .* 96000 for 96 kHz/],
    ['0.74', /^0\.74 Hz is out of range: .* 1 to 999 Hz$/],
    ['1000.5', /^1000\.5 Hz is out of range/],
    ['-480', /^-480 Hz is out of range/],
    ['48,000', /not a number in Hz/],
    ['fast', /not a number in Hz/],
  ];
  for (const [typed, expected] of refused) assert.match(checkRate(typed, limits).refusal || '', expected, typed);
});

test('the programs get a name they take whole; what they write is named in the user\'s words', () => {
  const cases = [
    // the user's name, the programs', the repaired export's as the check names it, then as offered
    ['sig.txt', 'sig.txt', 'sig-repaired.txt', 'sig-repaired.txt'],
    ['run.2024.dat', 'run.2024.dat', 'run.2024-repaired.dat', 'run.2024-repaired.dat'],
    ['clean (1).txt', 'clean_(1).txt', 'clean_(1)-repaired.txt', 'clean (1)-repaired.txt'],
    ['amp test.v2.txt', 'amp_test.v2.txt', 'amp_test.v2-repaired.txt', 'amp test.v2-repaired.txt'],
    ['-x.txt', 'export-x.txt', 'export-x-repaired.txt', '-x-repaired.txt'],
    ['.hidden', 'export.hidden', 'export-repaired.hidden', '.hidden-repaired.hidden'],
    ['take.wav', 'take.wav.txt', 'take.wav-repaired.txt', 'take-repaired.txt'],
  ];
  for (const [own, given, written, offered] of cases) {
    assert.equal(programName(own), given, own);
    assert.equal(userNameOf(written, given, own), offered, own);
  }
  assert.deepEqual(['a.b.txt', 'noext', '.dot'].map(stemOf), ['a.b', 'noext', '.dot']);
  assert.deepEqual(['many.dat', 'noext', 'a.b.txt'].map((name) => repairedName(name)),
                   ['many-repaired.dat', 'noext-repaired', 'a.b-repaired.txt']);
});

test('the repair keeps the plan\'s arguments and takes the choices made', () => {
  const plan = ['--repair', '--run', '3', '--resample', '48000'];
  const cases = [
    [{}, ['--repair']],
    [{ run: 2, rate: 48000 }, ['--repair', '--run', '2', '--resample', '48000']],
    [{ run: 3 }, ['--repair', '--run', '3']],
    [{ rate: 44100 }, ['--repair', '--resample', '44100']],
    [{ vectors: 'V(out),V(in)', rate: 7314 }, ['--repair', '--vectors', 'V(out),V(in)', '--resample', '7314']],
  ];
  for (const [choices, expected] of cases) assert.deepEqual(chosenArguments(plan, choices), expected);
  assert.deepEqual(chosenArguments(['--repair', '--vectors', 'a,b'], { vectors: 'c,d' }),
                   ['--repair', '--vectors', 'c,d']);
});

// The page's build: an import that names no file stops it, and the site it makes holds only
// what the page serves.
test('the page\'s build fails on a module missing, and the site holds what is served', () => {
  const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quorlen-build-page-'));
  try {
    const web = path.join(work, 'web');
    fs.cpSync(path.join(root, 'web'), web, { recursive: true });
    // Programs that are only their names: the build copies and embeds them as they are.
    const programs = path.join(work, 'programs');
    fs.mkdirSync(programs);
    for (const name of ['quorlen-web.js', 'quorlen-check-web.js']) {
      fs.writeFileSync(path.join(programs, name), `// ${name}\n`);
    }
    for (const name of ['quorlen-web.wasm', 'quorlen-check-web.wasm']) {
      fs.writeFileSync(path.join(programs, name), Buffer.from([0, 0x61, 0x73, 0x6d]));
    }
    const build = () => spawnSync('node', [path.join(web, 'build-page.mjs'), web, programs,
                                           path.join(work, 'site'), path.join(work, 'one.html')],
                                  { encoding: 'utf8' });
    const built = build();
    assert.equal(built.status, 0, built.stderr);
    assert.deepEqual(fs.readdirSync(path.join(work, 'site')).sort(),
                     ['index.html', 'quorlen-check-web.wasm', 'quorlen-page.js', 'quorlen-reader.js',
                      'quorlen-web.wasm', 'quorlen-worker.js', 'quorlen.css']);
    fs.rmSync(path.join(web, 'quorlen-numbers.js'));
    const broken = build();
    assert.notEqual(broken.status, 0);
    assert.match(broken.stderr, /quorlen-numbers\.js/);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// The glue the page's worker relies on, in the programs as built: emscripten 3.1.6 gives
// the exports as module.asm and allocateUTF8 among the runtime's exports.
test('the programs are built by the emscripten the page\'s glue is written for', (t) => {
  const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
  const programs = path.join(root, 'build/wasm/page-programs');
  if (!fs.existsSync(programs)) {
    t.skip('no wasm build');
    return;
  }
  const glue = fs.readFileSync(path.join(root, 'web/quorlen-emscripten.js'), 'utf8');
  assert.match(glue, /const emscriptenVersion = '3\.1\.6';/);
  for (const name of ['quorlen-web.js', 'quorlen-check-web.js']) {
    const program = fs.readFileSync(path.join(programs, name), 'utf8');
    assert.match(program, /Module\["asm"\] *= *\w+/, `${name}: module.asm`);
    assert.match(program, /Module\["allocateUTF8"\] *= *allocateUTF8/, `${name}: allocateUTF8`);
  }
});
