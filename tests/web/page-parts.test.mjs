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

test('the rate field takes plain Hz within a WAV file\'s range and says why not', () => {
  const cases = [
    ['', { rate: null }],
    ['48000', { rate: 48000 }],
    [' 44100.5 ', { rate: 44100.5 }],
    ['48000 Hz', { rate: 48000 }],
    ['4.8e4', { rate: 48000 }],
    ['1', { rate: 1 }],
    ['268435455', { rate: 268435455 }],
  ];
  for (const [typed, expected] of cases) assert.deepEqual(checkRate(typed), expected, typed);
  const refused = [
    ['48k', /"48k" is not a number in Hz: .* 48000 for 48k/],
    ['96 kHz', /"96 kHz" is not a number in Hz: .* 96000 for 96 kHz/],
    ['0', /^0 Hz is out of range: .* 1 to 268435455 Hz$/],
    ['300000000', /^300000000 Hz is out of range/],
    ['268435456', /out of range/],
    ['-48000', /not a number in Hz/],
    ['48,000', /not a number in Hz/],
    ['fast', /not a number in Hz/],
  ];
  for (const [typed, expected] of refused) assert.match(checkRate(typed).refusal || '', expected, typed);
});

test('the repaired export is named as the check names it', () => {
  const cases = [
    ['many.dat', "sed '1d' many.dat > many-repaired.dat", 'many-repaired.dat'],
    ['many.dat', '', 'many-repaired.dat'],
    ['sig.txt', undefined, 'sig-repaired.txt'],
    ['noext', '', 'noext-repaired'],
    ['a.b.txt', '', 'a.b-repaired.txt'],
    ['step.raw', "quorlen-check --repair --vectors 'V(in),V(out)' step.raw > step.txt", 'step.txt'],
    ['my file.txt', "quorlen-check --repair 'my file.txt' > 'my file-repaired.txt'", 'my file-repaired.txt'],
  ];
  for (const [name, command, expected] of cases) assert.equal(repairedName(name, command), expected, name);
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
