// The check's word on the file and the repair it plans, with the user's choices: the
// findings in words, the steps of the plan, the run, the vectors of a rawfile and the
// resample rate, the commands for a shell, and the repair carried out at a click. Every
// rendering of the plan (its steps, its command, the name it writes) is the check's own,
// asked again for each choice; the page only carries the choices to it.
import { checkRate, chosenArguments, repairedName, showCommands, showPeaks, showProblems,
         showRawPeaks }
  from './quorlen-advice.js';
import { stemOf, userNameOf } from './quorlen-names.js';
import { gForm } from './quorlen-numbers.js';
import { $, jobs, shownState } from './quorlen-state.js';

const rateInput = $('rate');
const rateCheck = $('rate-check');
const status = $('status');
const problems = $('problems');
const peaks = $('peaks');
const repairPanel = $('repair');
const repairSteps = $('repair-steps');
const repairButton = $('repair-button');
const refusal = $('refusal');
const runChoice = $('run');
const leftChoice = $('left-vector');
const rightChoice = $('right-vector');
const commandsFold = $('commands');
const commandList = $('command-list');
const rawfileAbout = $('rawfile-about');
const cutShort = $('cut-short');

// What the page does around a repair: `restart()` runs the repaired file as a new one;
// `finish(state, words, began)` ends the page's work; `redraw()` draws the plots again.
const hooks = { restart: async () => {}, finish: () => {}, redraw: () => {} };

// The choices made: the run (counting from 1), the rate text, the two vectors of a rawfile.
// Each plan asked for carries them, and each rendering shows them.
let choices = { run: 0, rate: '', left: '', right: '' };
let planning = 0;  // the plan asked for last: an answer to an earlier one is dropped

// The check's result as JSON, or null with the check's own message.
export async function checkResult(checked) {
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
function showRuns(runs) {
  runChoice.textContent = '';
  const several = Array.isArray(runs) && runs.length > 1;
  showLabelled('runs', several);
  if (!several) return;
  runs.forEach((run, i) => {
    const time = Number.isFinite(run.startTime) ? `, from ${gForm(run.startTime)} s` : '';
    const size = run.records !== undefined ? `${run.records} records` : `${run.points} points`;
    const lines = run.first !== undefined ? `, lines ${run.first} to ${run.last}` : '';
    option(runChoice, String(i + 1), `run ${i + 1} of ${runs.length}: ${size}${lines}${time}`,
           choices.run === i + 1);
  });
}

// The value of `--name` in the plan's arguments, or null.
function argumentValue(args, name) {
  const at = (args || []).indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : null;
}

// The plan shown for a result: the check's, its conversion for a rawfile (of only its
// complete points where it is cut short), or for a check that plans nothing itself its
// repair of whatever is certain.
function planOf(result, checkStatus) {
  if (result.rawfile) {
    const source = shownState.rawSource;
    const whole = source && source.cutShort ? ['--complete-points'] : [];
    return { steps: [], arguments: ['--repair', ...whole], verified: true,
             command: result.rawfile.command, rawfile: true };
  }
  if (result.plan) return result.plan;
  if (!result.recognised && checkStatus !== 0) {
    return { steps: [], arguments: ['--repair'], verified: true, legacy: true };
  }
  return null;
}

// The choices a new result starts from: the check's own (its plan's run and rate, a
// rawfile's first vectors).
function startingChoices(result, plan) {
  const rawfile = result.rawfile;
  const runs = rawfile ? rawfile.runs : result.runs;
  const run = Number(argumentValue(plan.arguments, '--run')) ||
              (rawfile && Array.isArray(runs) && runs.length > 1 ? runs.length : 0);
  const rate = argumentValue(plan.arguments, '--resample') ||
               (rawfile ? (rawfile.uniform ? null : rawfile.suggestedRate) : result.suggestedRate);
  const [left, right] = rawfile ? rawfile.defaultVectors || [] : [];
  return { run, rate: rate ? String(rate) : '', left: left || '', right: right || left || '' };
}

// What a rawfile is, in one line of words.
function rawfileWords(name, rawfile) {
  const from = rawfile.simulator ? `, from ${rawfile.simulator}` : '';
  const plot = rawfile.plots > 1 ? `plot ${rawfile.plotIndex} of ${rawfile.plots}: ` : '';
  const runs = rawfile.runs && rawfile.runs.length > 1 ? ` in ${rawfile.runs.length} runs` : '';
  const flags = rawfile.flags && rawfile.flags.length > 0 ? `; flags: ${rawfile.flags.join(', ')}` : '';
  return `${name}: a simulator's rawfile (${rawfile.layout}${from}): ${plot}${rawfile.plot}, ` +
         `${rawfile.points} points${runs}${flags}.`;
}

// A rawfile cut short (or whose header does not count its points): why the check refuses
// it as it stands, and its complete points offered until they are chosen.
function showCutShort(rawfile) {
  const source = shownState.rawSource;
  const cut = rawfile && source && source.cutShort;
  cutShort.hidden = !cut;
  if (!cut) return;
  const points = `${rawfile.points} complete point${rawfile.points === 1 ? '' : 's'}`;
  cutShort.textContent = source.cutShort.chosen
    ? `Only its ${points} are converted: ${source.cutShort.refusal}.`
    : `The check refuses the rawfile as it stands (above), but its ${points} can be ` +
      'converted, and the rest left out.';
  if (!source.cutShort.chosen) repairButton.textContent = `Convert the ${points}`;
}

// Shows the plan of `result` (the check's JSON) with the choices made.
function showPlan(result, plan) {
  const rawfile = result.rawfile;
  shownState.plan = plan;
  repairPanel.hidden = plan === null;
  if (plan === null) return;
  $('repair-title').textContent = rawfile ? 'Rawfile: what to convert' : 'Repair';
  repairButton.textContent = rawfile ? 'Convert with these choices' : 'Repair and convert';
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
  repairSteps.hidden = repairSteps.children.length === 0;
  // What a repair of the text does not touch: the levels.
  const leaves = $('repair-leaves');
  const left = (plan.leaves || []).map((kind) => {
    const problem = (result.problems || []).find((p) => p.kind === kind);
    return problem ? problem.message.split(':')[0] : kind;
  });
  leaves.textContent = left.length > 0 ? `The repair leaves as they are: ${[...new Set(left)].join('; ')}.` : '';
  leaves.hidden = left.length === 0;
  showLabelled('rawfile', Boolean(rawfile));
  showCutShort(rawfile);
  if (rawfile) {
    rawfileAbout.textContent = rawfileWords(shownState.rawSource.file.name, rawfile);
    leftChoice.textContent = '';
    rightChoice.textContent = '';
    for (const variable of rawfile.variables || []) {
      if (variable.kind === 'time') continue;
      const words = `${variable.name} (${variable.kind})`;
      option(leftChoice, variable.name, words, variable.name === choices.left);
      option(rightChoice, variable.name, words, variable.name === choices.right);
    }
  }
  showRuns(rawfile ? rawfile.runs : result.runs);
  if (rateInput.value.trim() !== choices.rate) rateInput.value = choices.rate;
  refusal.hidden = true;
  if (plan.verified === false) {
    refusal.textContent = `No repair can be offered: ${plan.refusal || 'the check could not verify one'}`;
    refusal.hidden = false;
  }
  checkRateField();
}

// The commands for a shell: each problem's, and the plan's.
function showAllCommands(result, plan) {
  const commands = showProblems(problems, result, { skip: result.rawfile ? ['not-a-text-export'] : [] });
  if (plan && plan.command) commands.push(plan.command);
  showCommands(commandsFold, commandList, [...new Set(commands)]);
}

// The rate field checked as typed; the repair waits for a rate it can use, and for the
// plan of the choices made.
function checkRateField() {
  const checked = checkRate(rateInput.value, jobs.rateLimits);
  rateCheck.textContent = checked.refusal || (checked.rate ? `${gForm(checked.rate, 10)} Hz` : '');
  rateCheck.classList.toggle('refused', Boolean(checked.refusal));
  rateInput.setAttribute('aria-invalid', checked.refusal ? 'true' : 'false');
  const plan = shownState.plan;
  repairButton.disabled = Boolean(checked.refusal) || !plan || plan.verified === false ||
                          repairPanel.dataset.planning === 'yes';
  return checked;
}

// The check's findings, the peaks, the commands and the plan. A text made of a rawfile
// keeps the rawfile's choices in view.
export function showCheck(result, checked) {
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
  const kind = result.recognised ? result.recognised.kind : 'text';
  if (result.rawfile) showRawPeaks(peaks, result.rawfile);
  else if (kind === 'text') showPeaks(peaks, result, shownState.channels);
  else peaks.textContent = '';  // nothing was read that has a peak
  const source = shownState.rawSource;
  const shown = source && !result.rawfile ? source.result : result;
  const plan = planOf(shown, checked.status);
  if (shown === result) {
    if (plan) choices = startingChoices(result, plan);
    showAllCommands(result, plan);
  } else {
    // The text made of a rawfile: its findings, and the rawfile's plan with its command.
    // The fidelity of the rawfile's points goes with them: a resampled text no longer shows
    // how coarse the simulator's steps were.
    const own = (result.problems || []).map((problem) => problem.kind);
    const kept = (shown.problems || []).filter((p) => p.kind === 'fidelity' && !own.includes(p.kind));
    const commands = showProblems(problems, { ...result, problems: [...kept, ...(result.problems || [])] });
    commands.push(plan.command);
    showCommands(commandsFold, commandList, [...new Set(commands)]);
  }
  showPlan(shown, plan);
  hooks.redraw();
}

function chosenNow() {
  const rate = checkRate(rateInput.value, jobs.rateLimits);
  return {
    run: runChoice.options.length > 1 ? Number(runChoice.value) : 0,
    rate: rate.refusal ? choices.rate : rateInput.value.trim(),
    left: leftChoice.value,
    right: rightChoice.value,
  };
}

// The arguments for quorlen-check that carry the choices made.
function choiceArguments(plan, rate) {
  return chosenArguments(plan.arguments, {
    run: choices.run || null,
    rate: rate.rate,
    vectors: plan.rawfile ? `${choices.left},${choices.right}` : null,
  });
}

// Repairs the export (or converts the rawfile) as planned with the choices made, and
// converts what that makes.
async function repairAndConvert() {
  const plan = shownState.plan;
  const source = shownState.rawSource;
  const own = plan && plan.rawfile ? source.file : shownState.file;
  const given = plan && plan.rawfile ? source.programFile : shownState.programFile;
  const rate = checkRateField();
  if (!plan || rate.refusal) return;
  choices = chosenNow();
  if (plan.rawfile && source.cutShort) source.cutShort.chosen = true;
  const args = choiceArguments(plan, rate);
  refusal.hidden = true;
  repairButton.disabled = true;
  document.body.dataset.state = 'working';
  status.textContent = `${plan.rawfile ? 'Converting' : 'Repairing'} ${own.name} …`;
  try {
    const repaired = await jobs.runner.run('check', given, args);
    if (repaired.status !== 0 || repaired.outLength === 0) {
      const why = repaired.message.trim() || `quorlen-check ended with status ${repaired.status}`;
      refusal.textContent = `The ${plan.rawfile ? 'conversion' : 'repair'} was refused: ${why}`;
      refusal.hidden = false;
      hooks.finish('failed', `Failed: the ${plan.rawfile ? 'conversion' : 'repair'} of ${own.name}: ` +
                             why.split('\n')[0], performance.now());
      return;
    }
    // The name the check's plan writes, in the user's words.
    const name = plan.rawfile ? `${stemOf(own.name)}.txt`
                              : userNameOf(plan.output || repairedName(given.name), given.name, own.name);
    const repairedFile = new File(repaired.out, name, { type: 'text/plain' });
    shownState.file = repairedFile;
    shownState.repairedFrom = { file: own, rawfile: Boolean(plan.rawfile) };
    await hooks.restart();
  } catch (error) {
    refusal.textContent = `The repair could not run: ${error.message}`;
    refusal.hidden = false;
    hooks.finish('failed', `Failed: the repair of ${own.name}: ${error.message}`, performance.now());
  } finally {
    checkRateField();
  }
}

// The plan for the choices made: the check asked again with them; a rawfile is then
// converted with them at once.
async function replan() {
  const source = shownState.rawSource;
  const result = source ? source.result : shownState.checked;
  const given = source ? source.programFile : shownState.programFile;
  if (!given || !result || !(result.plan || result.rawfile)) return;
  const rate = checkRate(rateInput.value, jobs.rateLimits);
  if (rate.refusal) return;
  choices = chosenNow();
  const plan = planOf(result, 0);
  const args = ['--json', ...choiceArguments(plan, rate).filter((a) => a !== '--repair')];
  const asked = ++planning;
  repairPanel.dataset.planning = 'yes';
  checkRateField();
  try {
    const checked = await jobs.runner.run('check', given, args);
    const next = await checkResult(checked);
    if (asked !== planning) return;
    repairPanel.dataset.planning = 'no';
    if (!next || !(next.plan || next.rawfile)) {
      refusal.textContent = `The check could not plan that: ${checked.message.trim() || 'no plan'}`;
      refusal.hidden = false;
      checkRateField();
      return;
    }
    if (source) {
      if (source !== shownState.rawSource) return;
      source.result = next;
      showAllCommands(next, planOf(next, 0));
      showPlan(next, planOf(next, 0));
      // A rawfile cut short is converted once its complete points are chosen.
      if (!source.cutShort || source.cutShort.chosen) await repairAndConvert();
      return;
    }
    if (given !== shownState.programFile) return;
    shownState.checked = { ...result, plan: next.plan };
    showAllCommands(shownState.checked, next.plan);
    showPlan(shownState.checked, next.plan);
  } catch (error) {
    if (asked !== planning) return;
    repairPanel.dataset.planning = 'no';
    refusal.textContent = `The check could not plan that: ${error.message}`;
    refusal.hidden = false;
    checkRateField();
  }
}

// A rawfile chosen: its word from the check, and its conversion with the first choices at
// once, so that its plots come without a click.
export async function showRawfile(result, checked) {
  shownState.rawSource.result = result;
  showCheck(result, checked);
  if (shownState.plan && shownState.plan.rawfile) await repairAndConvert();
}

// A rawfile the check refuses as it stands (`refused`, its JSON, and `checked`) that it
// describes when asked for its complete points only (`described`): the refusal in the
// check's words, the rawfile's choices, and its complete points offered for conversion.
export function offerCompletePoints(refused, checked, described) {
  shownState.rawSource.result = described;
  showCheck(refused, checked);
  const plan = planOf(described, 0);
  choices = startingChoices(described, plan);
  showCommands(commandsFold, commandList, [plan.command]);
  showPlan(described, plan);
}

export function wirePlan(given) {
  Object.assign(hooks, given);
  rateInput.addEventListener('input', checkRateField);
  rateInput.addEventListener('change', () => {
    if (!checkRate(rateInput.value, jobs.rateLimits).refusal) replan();
  });
  for (const select of [runChoice, leftChoice, rightChoice]) select.addEventListener('change', replan);
  repairButton.addEventListener('click', repairAndConvert);
}

// A new file: no plan, no findings, no commands; a new export or rawfile also forgets the
// choices made.
export function resetPlan({ forgetChoices }) {
  problems.textContent = '';
  peaks.textContent = '';
  repairPanel.hidden = true;
  repairPanel.dataset.planning = 'no';
  commandsFold.hidden = true;
  refusal.hidden = true;
  cutShort.hidden = true;
  ++planning;
  if (forgetChoices) {
    choices = { run: 0, rate: '', left: '', right: '' };
    rateInput.value = '';
  }
}
