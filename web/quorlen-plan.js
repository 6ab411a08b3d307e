// The check's word on the file and the repair it plans, with the user's choices: the
// findings in words, the steps of the plan, the run, the vectors of a rawfile and the
// resample rate, the commands for a shell, and the repair carried out at a click.
import { checkRate, chosenArguments, repairedName, showCommands, showPeaks, showProblems,
         showRawPeaks }
  from './quorlen-advice.js';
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

// What the page does around a repair: `restart()` runs the repaired file as a new one;
// `finish(state, words, began)` ends the page's work; `redraw()` draws the plots again.
const hooks = { restart: async () => {}, finish: () => {}, redraw: () => {} };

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

// The check's findings, the peaks, the commands and the plan.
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
  if (result.rawfile) showRawPeaks(peaks, result.rawfile);
  else showPeaks(peaks, result, shownState.channels);
  const commands = showProblems(problems, result);
  if (result.plan && result.plan.command) commands.push(result.plan.command);
  if (result.rawfile && result.rawfile.command) commands.push(result.rawfile.command);
  showCommands(commandsFold, commandList, [...new Set(commands)]);
  showRepair(result, checked.status);
  hooks.redraw();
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
    const repaired = await jobs.runner.run('check', file, args);
    if (repaired.status !== 0 || repaired.outLength === 0) {
      const why = repaired.message.trim() || `quorlen-check ended with status ${repaired.status}`;
      refusal.textContent = `The repair was refused: ${why}`;
      refusal.hidden = false;
      hooks.finish('failed', `Failed: the repair of ${file.name}: ${why.split('\n')[0]}`, performance.now());
      return;
    }
    const name = plan.rawfile ? repairedName(file.name, plan.command)
                              : repairedName(file.name, plan.legacy ? '' : plan.command);
    const repairedFile = new File(repaired.out, name, { type: 'text/plain' });
    shownState.file = repairedFile;
    shownState.repairedFrom = { file, rawfile: Boolean(plan.rawfile) };
    await hooks.restart();
  } catch (error) {
    refusal.textContent = `The repair could not run: ${error.message}`;
    refusal.hidden = false;
    hooks.finish('failed', `Failed: the repair of ${file.name}: ${error.message}`, performance.now());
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
    const checked = await jobs.runner.run('check', file, args);
    const next = await checkResult(checked);
    if (file !== shownState.file || !next || !next.plan) return;
    shownState.checked = { ...result, plan: next.plan };
    showRepair(shownState.checked, checked.status);
  } catch (error) {
    refusal.textContent = `The check could not plan that: ${error.message}`;
    refusal.hidden = false;
  }
}

export function wirePlan(given) {
  Object.assign(hooks, given);
  rateInput.addEventListener('input', checkRateField);
  rateInput.addEventListener('change', () => {
    if (!checkRate(rateInput.value).refusal) replan();
  });
  runChoice.addEventListener('change', replan);
  repairButton.addEventListener('click', repairAndConvert);
}

// A new file: no plan, no findings, no commands, and the rate field cleared.
export function resetPlan({ clearRate }) {
  problems.textContent = '';
  peaks.textContent = '';
  repairPanel.hidden = true;
  commandsFold.hidden = true;
  refusal.hidden = true;
  if (clearRate) rateInput.value = '';
}
