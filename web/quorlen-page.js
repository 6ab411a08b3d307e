// The page: takes an export or a rawfile (picked or dropped), has workers convert and check
// it, and shows the report line, the findings in words with the repair at a click, the
// plots, the spectrum, the player and the downloads.
import { checkRate, chosenArguments, repairedName, showCommands, showPeaks, showProblems,
         showRawPeaks }
  from './quorlen-advice.js';
import { jobRunner, loadPrograms } from './quorlen-jobs.js';
import { gForm, timeText, timeUnit } from './quorlen-numbers.js';
import { drawLanes, drawSpectrum, makeSeries, moved, recordAt, shadeSpan, shownRecords, valueAt,
         viewAt, zoomed, frequencyText } from './quorlen-plot.js';
import { harmonics, strongestPeaks, totalHarmonicDistortion } from './quorlen-harmonics.js';
import { simulatorPanel } from './sim-page.js';

const $ = (id) => document.getElementById(id);
const exportInput = $('export');
const frequencyInput = $('frequency');
const rateInput = $('rate');
const rateCheck = $('rate-check');
const progress = $('progress');
const status = $('status');
const report = $('report');
const message = $('message');
const problems = $('problems');
const peaks = $('peaks');
const player = $('player');
const wavLink = $('wav');
const repairedLink = $('repaired');
const repairPanel = $('repair');
const repairSteps = $('repair-steps');
const repairButton = $('repair-button');
const refusal = $('refusal');
const runChoice = $('run');
const leftChoice = $('left-vector');
const rightChoice = $('right-vector');
const commandsFold = $('commands');
const commandList = $('command-list');
const signalCanvas = $('signal');
const stepsCanvas = $('steps');
const spectrumCanvas = $('spectrum');
const readout = $('readout');
const thdList = $('thd');

const query = new URLSearchParams(location.search);
// The workers read the file ahead on threads of their own where the browser allows it;
// ?read-here in the page's address has each read it for itself, one slice at a time.
const readHere = query.has('read-here');
// ?measure keeps, for those who measure the page, the times and each job's memory in the
// body's data attributes.
const measuring = query.has('measure');

// The state of the page: the file shown, and what the jobs made of it.
const shownState = {
  file: null,
  frequency: null,      // the frequency text the last run took
  repairedFrom: null,   // the file whose repair this one is
  view: { from: 0, to: 1 },
  channels: null,       // {left, right} series of the WAV's samples
  wavBlob: null,
  layout: null,         // where the WAV's samples lie: {dataOffset, frames}
  steps: null,
  stepsInfo: null,
  checked: null,        // the check's JSON result
  spectrum: null,
  time: { start: 0, rate: NaN },
  plan: null,
};
let runner = null;
let simulator = null;
let generation = 0;
let spectrumGeneration = 0;
let urls = [];
let dragFrom = null;

function colours() {
  const style = getComputedStyle(document.body);
  const value = (name) => style.getPropertyValue(name).trim();
  return {
    text: value('--text'), grid: value('--grid'), left: value('--left'), right: value('--right'),
    steps: value('--steps'), band: value('--band'), panel: value('--panel'), mark: value('--mark'),
    span: value('--span'),
  };
}

function redraw() {
  const began = performance.now();
  const palette = colours();
  const { channels, steps, stepsInfo, view, time } = shownState;
  drawLanes(signalCanvas, [
    { series: channels && channels.left, name: 'left', colour: palette.left },
    { series: channels && channels.right, name: 'right', colour: palette.right },
  ], view, time, palette);
  drawLanes(stepsCanvas, [{
    series: steps, name: 'time step − mean step', unit: 'ppm', colour: palette.steps,
    band: stepsInfo && stepsInfo.band,
    note: stepsInfo && (stepsInfo.uniform
                            ? `uniform: within ±${gForm(stepsInfo.band, 3)} ppm, what the printed digits explain`
                            : `band ±${gForm(stepsInfo.band, 3)} ppm: what the printed digits explain`),
    shortNote: stepsInfo && (stepsInfo.uniform ? 'uniform' : `band ±${gForm(stepsInfo.band, 3)} ppm`),
  }], view, time, palette);
  signalCanvas.dataset.drawn = channels ? 'yes' : 'no';
  stepsCanvas.dataset.drawn = steps ? 'yes' : 'no';
  stepsCanvas.dataset.uniform = stepsInfo && stepsInfo.uniform ? 'yes' : 'no';
  drawSpectrumNow(palette);
  if (measuring) document.body.dataset.drawnIn = String(performance.now() - began);
}

function drawSpectrumNow(palette = colours()) {
  const spectrum = shownState.spectrum;
  const frequency = Number(frequencyInput.value.trim());
  if (!spectrum) {
    drawSpectrum(spectrumCanvas, [], 0, [], palette);
    spectrumCanvas.dataset.drawn = 'no';
    return;
  }
  const binWidth = shownState.time.rate / spectrum.size;
  const labelled = spectrumCanvas.clientWidth < 500 ? 2 : 3;  // peaks labelled a channel
  const marks = frequency > 0
                    ? harmonics(frequency, binWidth, spectrum.left.length)
                          .map(({ order, hertz }) => ({ hertz, label: order === 1 ? 'f' : `${order}f` }))
                    : [];
  drawSpectrum(spectrumCanvas, [
    { power: spectrum.left, name: 'left', colour: palette.left, peaks: strongestPeaks(spectrum.left, labelled) },
    { power: spectrum.right, name: 'right', colour: palette.right, peaks: strongestPeaks(spectrum.right, labelled) },
  ], binWidth, marks, palette);
  spectrumCanvas.dataset.drawn = 'yes';
  const strongest = strongestPeaks(spectrum.left, 1)[0];
  spectrumCanvas.dataset.peakLeft = strongest ? String(strongest.bin * binWidth) : '';
  const strongestRight = strongestPeaks(spectrum.right, 1)[0];
  spectrumCanvas.dataset.peakRight = strongestRight ? String(strongestRight.bin * binWidth) : '';
  spectrumCanvas.dataset.binWidth = String(binWidth);
}

function showThd() {
  thdList.textContent = '';
  const spectrum = shownState.spectrum;
  const frequency = Number(frequencyInput.value.trim());
  if (!spectrum) return;
  const binWidth = shownState.time.rate / spectrum.size;
  if (!(frequency > 0)) {
    const item = document.createElement('li');
    item.textContent = 'Give the frequency to see its harmonics and the total harmonic distortion.';
    thdList.appendChild(item);
    return;
  }
  for (const side of ['left', 'right']) {
    const thd = totalHarmonicDistortion(spectrum[side], binWidth, frequency);
    const item = document.createElement('li');
    item.dataset.side = side;
    if (thd === null) {
      item.textContent = `${side}: no THD: ${frequencyText(frequency)} and its harmonics are ` +
                         'not within the spectrum';
    } else if (thd.missing) {
      item.textContent = `${side}: no THD: ${frequencyText(frequency)} is not a tone of this channel`;
    } else {
      item.dataset.db = String(thd.db);
      item.dataset.percent = String(thd.percent);
      item.textContent = `${side}: THD ${gForm(thd.percent, 3)} % (${thd.db.toFixed(1)} dB), ` +
                         `harmonics 2 to ${thd.highest} of ${frequencyText(frequency)}`;
    }
    thdList.appendChild(item);
  }
}

function setView(next) {
  shownState.view = next;
  redraw();
  scheduleSpectrum();
}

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
  const wav = converted.wav;
  if (!wav || wav.byteLength === 0) return;
  const blob = new Blob([wav], { type: 'audio/wav' });
  shownState.wavBlob = blob;
  shownState.layout = converted.layout;
  const url = linkTo(wavLink, blob, converted.wavName, `Download ${converted.wavName} (${blob.size} bytes)`);
  player.src = url;
  player.hidden = false;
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

// The check's result as JSON, or null with the check's own message.
async function checkResult(checked) {
  const text = (await new Blob(checked.out).text()).trim();
  if (text === '') return null;
  try {
    return JSON.parse(text.split('\n')[0]);
  } catch (error) {
    return null;
  }
}

function option(select, value, words, chosen) {
  const made = document.createElement('option');
  made.value = value;
  made.textContent = words;
  made.selected = chosen;
  select.appendChild(made);
}

function showLabelled(className, shown) {
  for (const item of repairPanel.querySelectorAll(`.${className}`)) item.hidden = !shown;
}

// The run choice, from the runs the check found.
function showRuns(runs, chosen) {
  runChoice.textContent = '';
  const several = Array.isArray(runs) && runs.length > 1;
  showLabelled('runs', several);
  if (!several) return;
  runs.forEach((run, i) => {
    const time = Number.isFinite(run.startTime) ? `, from ${gForm(run.startTime)} s` : '';
    const size = run.records !== undefined ? `${run.records} records` : `${run.points} points`;
    const lines = run.first !== undefined ? `, lines ${run.first} to ${run.last}` : '';
    option(runChoice, String(i + 1), `run ${i + 1} of ${runs.length}: ${size}${lines}${time}`,
           chosen === i + 1);
  });
}

// The value of `--name` in the arguments, or null.
function argumentValue(args, name) {
  const at = (args || []).indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : null;
}

// The repair the check plans, or the conversion of a rawfile, offered as an action.
function showRepair(result, checkStatus) {
  const rawfile = result.rawfile;
  const recognised = result.recognised;
  let plan = result.plan || null;
  if (!recognised && !plan && checkStatus !== 0) {
    // A check that plans nothing itself: its repair of whatever is certain.
    plan = { steps: [], arguments: ['--repair'], verified: true, legacy: true };
  }
  if (rawfile) {
    plan = {
      steps: [],
      arguments: ['--repair'],
      verified: true,
      command: rawfile.command,
      rawfile: true,
    };
  }
  shownState.plan = plan;
  repairPanel.hidden = plan === null;
  if (plan === null) return;
  $('repair-title').textContent = rawfile ? 'Convert the rawfile' : 'Repair';
  repairButton.textContent = rawfile ? 'Convert' : 'Repair and convert';
  repairSteps.textContent = '';
  for (const step of plan.steps || []) {
    const item = document.createElement('li');
    item.dataset.edit = step.edit || '';
    item.textContent = step.words;
    repairSteps.appendChild(item);
  }
  if (plan.legacy) {
    const item = document.createElement('li');
    item.textContent = 'every repair that is certain (see each problem above)';
    repairSteps.appendChild(item);
  }
  // What a repair of the text does not touch: the levels.
  const leaves = $('repair-leaves');
  const left = (plan.leaves || []).map((kind) => {
    const problem = (result.problems || []).find((p) => p.kind === kind);
    return problem ? problem.message.split(':')[0] : kind;
  });
  leaves.textContent = left.length > 0 ? `The repair leaves as they are: ${left.join('; ')}.` : '';
  leaves.hidden = left.length === 0;
  showLabelled('rawfile', Boolean(rawfile));
  if (rawfile) {
    leftChoice.textContent = '';
    rightChoice.textContent = '';
    const [left, right] = rawfile.defaultVectors || [];
    for (const variable of rawfile.variables || []) {
      if (variable.kind === 'time') continue;
      const words = `${variable.name} (${variable.kind})`;
      option(leftChoice, variable.name, words, variable.name === left);
      option(rightChoice, variable.name, words, variable.name === (right || left));
    }
  }
  const runs = rawfile ? rawfile.runs : result.runs;
  const planRun = Number(argumentValue(plan.arguments, '--run'));
  showRuns(runs, planRun || (Array.isArray(runs) ? runs.length : 0));
  const suggested = argumentValue(plan.arguments, '--resample') ||
                    (rawfile ? (rawfile.uniform ? null : rawfile.suggestedRate) : result.suggestedRate);
  if (suggested && rateInput.value.trim() === '') rateInput.value = String(suggested);
  refusal.hidden = true;
  if (plan.verified === false) {
    refusal.textContent = `No repair can be offered: ${plan.refusal || 'the check could not verify one'}`;
    refusal.hidden = false;
  }
  checkRateField();
}

// The rate field checked as typed; the repair waits for a rate it can use.
function checkRateField() {
  const checked = checkRate(rateInput.value);
  rateCheck.textContent = checked.refusal || (checked.rate ? `${gForm(checked.rate, 10)} Hz` : '');
  rateCheck.classList.toggle('refused', Boolean(checked.refusal));
  rateInput.setAttribute('aria-invalid', checked.refusal ? 'true' : 'false');
  const plan = shownState.plan;
  repairButton.disabled = Boolean(checked.refusal) || !plan || plan.verified === false;
  return checked;
}

function resetShown() {
  runner && runner.stopAll();
  forgetUrls();
  Object.assign(shownState, {
    view: { from: 0, to: 1 }, channels: null, wavBlob: null, layout: null, steps: null,
    stepsInfo: null, checked: null, spectrum: null, time: { start: 0, rate: NaN }, plan: null,
  });
  report.textContent = '';
  message.textContent = '';
  problems.textContent = '';
  peaks.textContent = '';
  thdList.textContent = '';
  wavLink.hidden = true;
  repairedLink.hidden = true;
  repairPanel.hidden = true;
  commandsFold.hidden = true;
  refusal.hidden = true;
  player.removeAttribute('src');
  player.load();
  player.hidden = true;
}

function finish(state, words, began) {
  progress.value = 1;
  progress.hidden = true;
  status.textContent = words;
  if (measuring) document.body.dataset.doneAfter = String(performance.now() - began);
  document.body.dataset.state = state;
}

async function start() {
  const file = shownState.file;
  if (!file) return;
  const run = ++generation;
  const stale = () => run !== generation;
  resetShown();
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
  const frequency = frequencyInput.value.trim();
  shownState.frequency = frequency;
  const began = performance.now();
  try {
    // What the file is, from its first bytes, while the conversion starts: a file that is
    // no text export (a rawfile, an image, an archive) is not converted.
    const head = new File([file.slice(0, 1 << 16)], file.name);
    const sniffing = runner.run('check', head, ['--json'], () => {}, 'recognise').then(checkResult);
    const converting = runner.run('convert', file, frequency === '' ? [] : [frequency],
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
    const checked = await runner.run('check', file, ['--json'], moved('check'));
    if (stale()) return;
    const result = await checkResult(checked);
    showCheck(result, checked);
    const band = result && result.steps ? result.steps.roundingPpm : 0;
    const stepped = await runner.run('steps', file, [band], moved('steps'));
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
      finish('done', `Done: ${file.name}`, began);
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
  const checked = await runner.run('check', file, ['--json']);
  if (run !== generation) return;
  const result = await checkResult(checked);
  showCheck(result, checked);
  const what = result && result.recognised ? result.recognised.what || result.recognised.kind : '';
  if (result && result.rawfile) {
    finish('done', `${file.name} is a rawfile: choose its vectors and convert it`, began);
  } else {
    finish('done', `Not a text export: ${file.name}${what ? ` (${what})` : ''}`, began);
  }
}

function showCheck(result, checked) {
  shownState.checked = result;
  if (!result || result.readable === false) {
    // No result, or the export could not be read: the check's own message says why.
    problems.textContent = '';
    const item = document.createElement('li');
    item.className = 'failure';
    item.textContent = checked.message.trim() || (result && result.error) || 'the check gave no result';
    problems.appendChild(item);
    return;
  }
  if (Number.isFinite(result.sampleRate) && result.sampleRate > 0) {
    shownState.time = { start: Number(result.startTime) || 0, rate: result.sampleRate };
  }
  if (result.rawfile) showRawPeaks(peaks, result.rawfile);
  else showPeaks(peaks, result, shownState.channels);
  const commands = showProblems(problems, result);
  if (result.plan && result.plan.command) commands.push(result.plan.command);
  if (result.rawfile && result.rawfile.command) commands.push(result.rawfile.command);
  showCommands(commandsFold, commandList, [...new Set(commands)]);
  showRepair(result, checked.status);
  redraw();
}

// The spectrum of the span shown (or the whole export), computed in a worker.
async function computeSpectrum() {
  const { wavBlob, layout, view, time } = shownState;
  if (!wavBlob || !layout || layout.frames < 16 || !(time.rate > 0)) return;
  const which = ++spectrumGeneration;
  const { first, last } = shownRecords(view, layout.frames);
  let size = 8192;
  while (size > 16 && size > last - first) size /= 2;
  const wavFile = new File([wavBlob], 'spectrum.wav');
  const began = performance.now();
  try {
    const spectrum = await runner.run('spectrum', wavFile, [layout.dataOffset, first, last, size]);
    if (which !== spectrumGeneration) return;
    if (measuring) document.body.dataset.spectrumAfter = String(performance.now() - began);
    shownState.spectrum = spectrum.blocks > 0 ? spectrum : null;
  } catch (error) {
    if (which !== spectrumGeneration) return;
    shownState.spectrum = null;
    thdList.textContent = `The spectrum could not be computed: ${error.message}`;
    return;
  }
  drawSpectrumNow();
  showThd();
}

let spectrumTimer = 0;
function scheduleSpectrum() {
  clearTimeout(spectrumTimer);
  if (document.body.dataset.state !== 'done') return;
  spectrumTimer = setTimeout(computeSpectrum, 250);
}

// Repairs the export as planned with the choices made, and converts the repaired export.
async function repairAndConvert() {
  const plan = shownState.plan;
  const file = shownState.file;
  const rate = checkRateField();
  if (!plan || rate.refusal) return;
  const choices = {
    run: runChoice.options.length > 1 ? Number(runChoice.value) : null,
    rate: rate.rate,
    vectors: plan.rawfile ? `${leftChoice.value},${rightChoice.value}` : null,
  };
  const args = chosenArguments(plan.arguments, choices);
  refusal.hidden = true;
  repairButton.disabled = true;
  document.body.dataset.state = 'working';
  status.textContent = `Repairing ${file.name} …`;
  try {
    const repaired = await runner.run('check', file, args);
    if (repaired.status !== 0 || repaired.outLength === 0) {
      const why = repaired.message.trim() || `quorlen-check ended with status ${repaired.status}`;
      refusal.textContent = `The repair was refused: ${why}`;
      refusal.hidden = false;
      finish('failed', `Failed: the repair of ${file.name}: ${why.split('\n')[0]}`, performance.now());
      return;
    }
    const name = plan.rawfile ? repairedName(file.name, plan.command)
                              : repairedName(file.name, plan.legacy ? '' : plan.command);
    const repairedFile = new File(repaired.out, name, { type: 'text/plain' });
    shownState.file = repairedFile;
    shownState.repairedFrom = { file, rawfile: Boolean(plan.rawfile) };
    await start();
  } catch (error) {
    refusal.textContent = `The repair could not run: ${error.message}`;
    refusal.hidden = false;
    finish('failed', `Failed: the repair of ${file.name}: ${error.message}`, performance.now());
  } finally {
    checkRateField();
  }
}

// The plan for another run or rate: the check asked again with those choices.
async function replan() {
  const file = shownState.file;
  const result = shownState.checked;
  if (!file || !result || !result.plan || result.rawfile) return;
  const rate = checkRate(rateInput.value);
  if (rate.refusal) return;
  const args = ['--json'];
  if (runChoice.options.length > 1) args.push('--run', runChoice.value);
  if (rate.rate) args.push('--resample', String(rate.rate));
  try {
    const checked = await runner.run('check', file, args);
    const next = await checkResult(checked);
    if (file !== shownState.file || !next || !next.plan) return;
    shownState.checked = { ...result, plan: next.plan };
    showRepair(shownState.checked, checked.status);
  } catch (error) {
    refusal.textContent = `The check could not plan that: ${error.message}`;
    refusal.hidden = false;
  }
}

async function choose(file) {
  // A netlist is simulated, and a recording drives the circuit shown, in the circuit panel.
  if (simulator && (await simulator.offerFile(file))) return;
  shownState.file = file;
  shownState.repairedFrom = null;
  rateInput.value = '';
  start();
}

function readoutAt(canvas, event) {
  const { channels, steps, view, time } = shownState;
  const series = canvas === stepsCanvas ? steps : channels && channels.left;
  if (!series) {
    readout.hidden = true;
    return;
  }
  const k = recordAt(canvas, view, series.length, event.offsetX);
  if (k < 0) {
    readout.hidden = true;
    return;
  }
  // The time in the unit of the span shown, to the record.
  const seconds = time.start + k / time.rate;
  const shownSpan = (series.length * (view.to - view.from)) / time.rate;
  const where = Number.isFinite(seconds) ? timeText(seconds, timeUnit(shownSpan), 1 / time.rate) : '';
  const parts = [`record ${k + 1}`];
  if (where) parts.push(where);
  if (canvas === stepsCanvas) {
    parts.push(`step ${gForm(valueAt(steps, Math.min(k, steps.length - 1)), 4)} ppm`);
  } else {
    parts.push(`left ${gForm(valueAt(channels.left, k))}`, `right ${gForm(valueAt(channels.right, k))}`);
  }
  readout.textContent = parts.join(' · ');
  readout.hidden = false;
  const box = canvas.getBoundingClientRect();
  const parent = canvas.parentElement.getBoundingClientRect();
  readout.style.left = `${Math.min(box.width - readout.offsetWidth, Math.max(0, event.offsetX - readout.offsetWidth / 2))}px`;
  readout.style.top = `${box.top - parent.top + event.offsetY + 18}px`;
}

function wireEvents() {
  exportInput.addEventListener('change', () => {
    if (exportInput.files.length > 0) choose(exportInput.files[0]);
  });
  // The frequency takes effect when the field is left or Enter is pressed, where it differs
  // from the one the last run took.
  frequencyInput.addEventListener('change', () => {
    if (shownState.file && frequencyInput.value.trim() !== shownState.frequency) start();
  });
  rateInput.addEventListener('input', checkRateField);
  rateInput.addEventListener('change', () => {
    if (!checkRate(rateInput.value).refusal) replan();
  });
  runChoice.addEventListener('change', replan);
  repairButton.addEventListener('click', repairAndConvert);

  // The whole page takes a dropped file.
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dropping');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    if (event.dataTransfer.files.length > 0) choose(event.dataTransfer.files[0]);
  });

  // Zoom: a dragged span, the wheel, the buttons, and the keys + − ← → 0 on a focused plot.
  for (const canvas of [signalCanvas, stepsCanvas]) {
    canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      const at = (viewAt(canvas, shownState.view, event.offsetX) - shownState.view.from) /
                 (shownState.view.to - shownState.view.from);
      setView(zoomed(shownState.view, event.deltaY < 0 ? 0.8 : 1.25, at));
    }, { passive: false });
    canvas.addEventListener('pointerdown', (event) => {
      dragFrom = { canvas, x: event.offsetX };
      canvas.setPointerCapture(event.pointerId);
    });
    canvas.addEventListener('pointermove', (event) => {
      readoutAt(canvas, event);
      if (!dragFrom || dragFrom.canvas !== canvas) return;
      redraw();
      shadeSpan(canvas, dragFrom.x, event.offsetX, colours().span);
    });
    canvas.addEventListener('pointerleave', () => (readout.hidden = true));
    canvas.addEventListener('pointerup', (event) => {
      if (!dragFrom || dragFrom.canvas !== canvas) return;
      const from = viewAt(canvas, shownState.view, Math.min(dragFrom.x, event.offsetX));
      const to = viewAt(canvas, shownState.view, Math.max(dragFrom.x, event.offsetX));
      const dragged = Math.abs(event.offsetX - dragFrom.x) >= 4;
      dragFrom = null;
      if (dragged && to - from > 1e-9) setView({ from, to });
      else redraw();
    });
    canvas.addEventListener('keydown', (event) => {
      const view = shownState.view;
      const actions = {
        '+': () => zoomed(view, 0.5, 0.5),
        '=': () => zoomed(view, 0.5, 0.5),
        '-': () => zoomed(view, 2, 0.5),
        ArrowLeft: () => moved(view, -0.25),
        ArrowRight: () => moved(view, 0.25),
        '0': () => ({ from: 0, to: 1 }),
        Home: () => ({ from: 0, to: 1 }),
      };
      if (actions[event.key]) {
        event.preventDefault();
        setView(actions[event.key]());
      }
    });
  }
  $('zoom-in').addEventListener('click', () => setView(zoomed(shownState.view, 0.5, 0.5)));
  $('zoom-out').addEventListener('click', () => setView(zoomed(shownState.view, 2, 0.5)));
  $('pan-left').addEventListener('click', () => setView(moved(shownState.view, -0.25)));
  $('pan-right').addEventListener('click', () => setView(moved(shownState.view, 0.25)));
  $('zoom-reset').addEventListener('click', () => setView({ from: 0, to: 1 }));

  window.addEventListener('resize', redraw);
  window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', redraw);
}

// A text export that the circuit panel made of the simulator's rawfile, shown as any; its WAV.
async function convertMade(exportFile, rawFile) {
  shownState.file = exportFile;
  shownState.repairedFrom = { file: rawFile, rawfile: true };
  rateInput.value = '';
  await start();
  return shownState.file === exportFile ? shownState.wavBlob : null;
}

// Loads the programs and starts the first worker; what fails is said on the page.
async function open() {
  redraw();
  wireEvents();
  simulator = simulatorPanel({ jobs: () => runner, convert: convertMade });
  try {
    const programs = await loadPrograms();
    runner = jobRunner(programs, { readHere, onMemory: noteMemory });
  } catch (error) {
    const fromDisk = location.protocol === 'file:' && !$('quorlen-worker-source') &&
                     (error.name === 'SecurityError' || /fetch|load/i.test(error.message));
    if (fromDisk) {
      $('from-disk').hidden = false;
    } else {
      $('load-error').textContent = `The page cannot run quorlen here: ${error.message}`;
      $('load-error').hidden = false;
    }
    exportInput.disabled = true;
    document.body.dataset.state = 'failed';
    return;
  }
  document.body.dataset.state = 'idle';
  if (exportInput.files.length > 0) choose(exportInput.files[0]);
}

open();
