// The page: takes an export or a rawfile (picked or dropped), has workers convert and check
// it, and shows the report line, the findings in words with the repair at a click, the
// plots, the spectrum, the player and the downloads. Its parts: quorlen-input.js (the file
// and the frequency), quorlen-plan.js (the check's findings, the plan and its choices),
// quorlen-plots.js, quorlen-frequency-panel.js and quorlen-player.js; what they share is in
// quorlen-state.js. A netlist goes to the circuit panel, sim-page.js, which simulates it and
// hands back the text export it made of the simulator's rawfile.
import { disableInput, fileChosenEarly, frequencyText, wireInput } from './quorlen-input.js';
import { jobRunner, loadPrograms } from './quorlen-jobs.js';
import { programName, stemOf } from './quorlen-names.js';
import { checkResult, offerCompletePoints, resetPlan, showCheck, showRawfile, wirePlan }
  from './quorlen-plan.js';
import { makeSeries } from './quorlen-plot.js';
import { redraw, wirePlots } from './quorlen-plots.js';
import { resetPlayer, showPlayer, wirePlayer } from './quorlen-player.js';
import { clearThd, computeSpectrum, drawSpectrumNow, showFrequencyRead, wireSpectrum }
  from './quorlen-frequency-panel.js';
import { $, forgetShown, jobs, measuring, readHere, shownState } from './quorlen-state.js';
import { simulatorPanel } from './sim-page.js';

const progress = $('progress');
const status = $('status');
const report = $('report');
const message = $('message');
const wavLink = $('wav');
const repairedLink = $('repaired');
const nameNote = $('name-note');

let generation = 0;
let urls = [];
let simulator = null;

function forgetUrls() {
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
}

function linkTo(link, blob, name, words) {
  const url = URL.createObjectURL(blob);
  urls.push(url);
  link.href = url;
  link.download = name;
  link.textContent = words;
  link.hidden = false;
  return url;
}

function noteMemory(job, taken) {
  if (!measuring) return;
  const all = JSON.parse(document.body.dataset.memory || '{}');
  if (!all[job]) all[job] = taken;
  document.body.dataset.memory = JSON.stringify(all);
}

function showConverted(converted) {
  // The report line as printed, without its line end.
  report.textContent = converted.report.replace(/\r?\n$/, '');
  message.textContent = converted.message.replace(/\r?\n$/, '');
  shownState.frequencyValue = frequencyText() === '' ? null : converted.frequency;
  showFrequencyRead();
  const wav = converted.wav;
  if (!wav || wav.byteLength === 0) return;
  const blob = new Blob([wav], { type: 'audio/wav' });
  shownState.wavBlob = blob;
  shownState.layout = converted.layout;
  // Under the user's own name: quorlen would cut it at its first dot.
  const wavName = `${stemOf(shownState.file.name)}.wav`;
  const url = linkTo(wavLink, blob, wavName, `Download ${wavName} (${blob.size} bytes)`);
  showPlayer(url, converted.layout);
  if (converted.layout) {
    const { dataOffset, frames } = converted.layout;
    const samples = new Float32Array(wav.buffer, wav.byteOffset + dataOffset,
                                     Math.min(frames, Math.floor((wav.byteLength - dataOffset) / 8)) * 2);
    shownState.channels = {
      left: makeSeries(samples, 0, 2, samples.length / 2),
      right: makeSeries(samples, 1, 2, samples.length / 2),
    };
  }
  redraw();
}

function resetShown() {
  jobs.runner && jobs.runner.stopAll();
  forgetUrls();
  forgetShown();
  report.textContent = '';
  message.textContent = '';
  clearThd();
  wavLink.hidden = true;
  repairedLink.hidden = true;
  resetPlan({ forgetChoices: false });
  resetPlayer();
  nameNote.hidden = true;
}

// The name the programs take for the file, and a word where it is not the user's.
function nameForPrograms(file) {
  const given = programName(file.name);
  shownState.programFile = given === file.name ? file : new File([file], given, { type: file.type });
  if (given === file.name) return;
  nameNote.textContent = `quorlen cannot be given the name ${file.name} (it ends a name at its ` +
                         'first blank, cuts it at its first dot for the WAV file, and quorlen-check ' +
                         `takes a leading "-" for an option), so the page gave it the name ${given}: ` +
                         'the report line and the commands use that name, and the download keeps yours.';
  nameNote.hidden = false;
}

function finish(state, words, began) {
  progress.value = 1;
  progress.hidden = true;
  status.textContent = words;
  if (measuring) document.body.dataset.doneAfter = String(performance.now() - began);
  document.body.dataset.state = state;
  if (!shownState.wavBlob) drawSpectrumNow();
}

async function start() {
  const file = shownState.file;
  if (!file) return;
  const run = ++generation;
  const stale = () => run !== generation;
  resetShown();
  nameForPrograms(file);
  const program = shownState.programFile;
  const runner = jobs.runner;
  const repairedFrom = shownState.repairedFrom;
  if (repairedFrom) {
    const what = repairedFrom.rawfile ? 'the text export made of the rawfile' : 'the repaired export';
    linkTo(repairedLink, file, file.name, `Download ${what} ${file.name}`);
  }
  progress.value = 0;
  progress.hidden = false;
  status.textContent = `Converting ${file.name} …`;
  document.body.dataset.state = 'working';
  if (measuring) document.body.dataset.memory = '{}';
  redraw();

  // The conversion reads the file once, the time steps and the check once more each.
  const read = { convert: 0, steps: 0, check: 0 };
  const moved = (job) => (value) => {
    if (stale()) return;
    read[job] = value;
    progress.value = (2 * read.convert + read.steps + read.check) / 4;
  };
  const frequency = frequencyText();
  shownState.frequency = frequency;
  const began = performance.now();
  try {
    // What the file is, from its first bytes, while the conversion starts: a file that is
    // no text export (a rawfile, an image, an archive) is not converted.
    const head = new File([file.slice(0, 1 << 16)], program.name);
    const sniffing = runner.run('check', head, ['--json'], () => {}, 'recognise').then(checkResult);
    const converting = runner.run('convert', program, frequency === '' ? [] : [frequency],
                                  moved('convert'));
    const sniffed = await sniffing;
    if (stale()) return;
    const kind = sniffed && sniffed.recognised ? sniffed.recognised.kind : 'text';
    if (kind !== 'text') {
      runner.stopAll();
      converting.catch(() => {});
      return await showNotText(file, run, began);
    }
    const converted = await converting;
    if (stale()) return;
    if (measuring) document.body.dataset.convertedAfter = String(performance.now() - began);
    showConverted(converted);
    moved('convert')(1);
    status.textContent = `Checking ${file.name} …`;

    // One after the other, so that only one program holds memory at a time: the findings
    // first, then the plot of the time steps, then the spectrum.
    const checked = await runner.run('check', program, ['--json'], moved('check'));
    if (stale()) return;
    const result = await checkResult(checked);
    showCheck(result, checked);
    const band = result && result.steps ? result.steps.roundingPpm : 0;
    const stepped = await runner.run('steps', program, [band], moved('steps'));
    if (stale()) return;
    shownState.steps = makeSeries(stepped.steps, 0, 1, stepped.steps.length);
    shownState.stepsInfo = stepped;
    redraw();
    await computeSpectrum();
    if (stale()) return;
    if (converted.status !== 0) {
      const why = converted.message.trim() || `quorlen ended with status ${converted.status}`;
      finish('failed', `Failed: ${file.name}: ${why}`, began);
    } else if (!converted.wav || converted.wav.byteLength === 0) {
      finish('failed', `Failed: ${file.name}: no WAV file was written`, began);
    } else if (!result || result.readable === false) {
      const why = checked.message.trim() || (result && result.error) || 'the check gave no result';
      finish('failed', `Failed: ${file.name}: ${why}`, began);
    } else {
      const from = shownState.repairedFrom;
      finish('done', `Done: ${file.name}${from && from.rawfile ? ` (made of the rawfile ${from.file.name})` : ''}`,
             began);
    }
  } catch (error) {
    if (stale()) return;
    message.textContent = `The page could not run the programs: ${error.message}`;
    finish('failed', `Failed: ${file.name}: ${error.message}`, began);
  }
}

// A file that is no text export: the check's full word on it, and for a rawfile the
// choice of its vectors.
async function showNotText(file, run, began) {
  status.textContent = `Checking ${file.name} …`;
  const checked = await jobs.runner.run('check', shownState.programFile, ['--json']);
  if (run !== generation) return;
  const result = await checkResult(checked);
  if (result && result.rawfile) {
    // A rawfile: converted at once with the check's first choices, which stay in view.
    shownState.rawSource = { file, programFile: shownState.programFile, result };
    await showRawfile(result, checked);
    return;
  }
  const offered = await offeredCompletePoints(file, run, result, checked);
  if (run !== generation) return;
  if (offered) {
    finish('failed', `Failed: ${file.name}: ${result.error}`, began);
    return;
  }
  showCheck(result, checked);
  if (!result || result.readable === false) {
    // Refused with nothing to offer (a plot of the time alone, a byte order that cannot be
    // told): the check's own words for why.
    const why = (result && result.error) || checked.message.trim() || 'the check gave no result';
    finish('failed', `${result ? 'Refused' : 'Failed'}: ${file.name}: ${why}`, began);
    return;
  }
  const what = result.recognised ? result.recognised.what || result.recognised.kind : '';
  finish('done', `Not a text export: ${file.name}${what ? ` (${what})` : ''}`, began);
}

// A rawfile the check refuses as it stands: where it is cut short (or its header does not
// count its points) the check, asked for its complete points only, describes it, and the
// page offers those. True where it does.
async function offeredCompletePoints(file, run, refused, checked) {
  if (!refused || refused.readable !== false || !refused.recognised ||
      refused.recognised.kind !== 'rawfile') {
    return false;
  }
  const whole = await jobs.runner.run('check', shownState.programFile, ['--json', '--complete-points']);
  if (run !== generation) return false;
  const described = await checkResult(whole);
  if (!described || !described.rawfile) return false;
  shownState.rawSource = { file, programFile: shownState.programFile, result: described,
                           cutShort: { refusal: refused.error, chosen: false } };
  offerCompletePoints(refused, checked, described);
  return true;
}

async function choose(file) {
  // A netlist is simulated, and a recording drives the circuit shown, in the circuit panel.
  if (simulator && simulator.takes(file) && (await simulator.offerFile(file))) return;
  shownState.file = file;
  shownState.repairedFrom = null;
  shownState.rawSource = null;
  resetPlan({ forgetChoices: true });
  start();
}

// A text export that the circuit panel made of the simulator's rawfile, shown as any; its WAV.
async function convertMade(exportFile, rawFile) {
  shownState.file = exportFile;
  shownState.repairedFrom = { file: rawFile, rawfile: true };
  shownState.rawSource = null;
  resetPlan({ forgetChoices: true });
  await start();
  return shownState.file === exportFile ? shownState.wavBlob : null;
}

// Loads the programs and starts the first worker; what fails is said on the page.
async function open() {
  redraw();
  simulator = simulatorPanel({ convert: convertMade });
  wireInput({ choose, rerun: start });
  wirePlan({ restart: start, finish, redraw });
  wirePlots();
  wirePlayer();
  wireSpectrum();
  try {
    const programs = await loadPrograms();
    jobs.runner = jobRunner(programs, { readHere, onMemory: noteMemory });
    // The rates the rate field takes, from the check itself; until they come, the check
    // refuses what it cannot hold when it is asked.
    jobs.runner.run('rateLimits', new File([], 'rates.txt'), [])
      .then((limits) => { jobs.rateLimits = limits; }).catch(() => {});
  } catch (error) {
    const fromDisk = location.protocol === 'file:' && !$('quorlen-worker-source') &&
                     (error.name === 'SecurityError' || /fetch|load/i.test(error.message));
    if (fromDisk) {
      $('from-disk').hidden = false;
    } else {
      $('load-error').textContent = `The page cannot run quorlen here: ${error.message}`;
      $('load-error').hidden = false;
    }
    disableInput();
    document.body.dataset.state = 'failed';
    return;
  }
  document.body.dataset.state = 'idle';
  const early = fileChosenEarly();
  if (early) choose(early);
}

open();
