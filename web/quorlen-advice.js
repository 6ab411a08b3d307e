// What the page says about an export: each problem in words, the repair the check plans
// (its steps, the choice of run, the rate), the commands for a shell folded away, and the
// resample rate checked as it is typed.
import { gForm } from './quorlen-numbers.js';

// The resample rate as typed: { rate } (null for none), or { refusal } saying why not.
// `limits` are the rates the check takes ({lowest, highest}, as the check's module gives
// them, with lowestShown and highestShown, the two as its refusal gives them); a rate is not
// judged against them until they are known.
export function checkRate(typed, limits = null) {
  const text = typed.trim();
  if (text === '') return { rate: null };
  const multiplied = /^([0-9]*\.?[0-9]+)\s*([kKmM])(?:hz|Hz|HZ)?$/.exec(text);
  if (multiplied) {
    const factor = multiplied[2].toLowerCase() === 'k' ? 1e3 : 1e6;
    const meant = gForm(Number(multiplied[1]) * factor, 10);
    return { refusal: `"${text}" is not a number in Hz: the rate is written in plain Hz, ` +
                      `${meant} for ${text}` };
  }
  const plain = /^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?\s*(?:hz|Hz|HZ)?$/.exec(text);
  if (!plain) return { refusal: `"${text}" is not a number in Hz (for example 48000)` };
  const rate = Number(text.replace(/\s*hz$/i, ''));
  if (limits && !(rate >= limits.lowest && rate <= limits.highest)) {
    return { refusal: `${gForm(rate, 9)} Hz is out of range: a WAV file's rate fields hold ` +
                      `${gForm(limits.lowestShown, 9)} to ${gForm(limits.highestShown, 9)} Hz` };
  }
  return { rate };
}

function element(tag, className, words) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (words !== undefined) made.textContent = words;
  return made;
}

// Lists the problems (and notes) of the check's result in `list`: what is wrong, where,
// and what to do in words, leaving out the kinds in `skip` (what the page shows otherwise).
// Returns the shell commands of the fixes, each once.
export function showProblems(list, result, { skip = [] } = {}) {
  list.textContent = '';
  const commands = [];
  const addCommand = (command) => {
    if (command && !commands.includes(command)) commands.push(command);
  };
  const listed = (result.problems || []).filter((problem) => !skip.includes(problem.kind));
  for (const problem of result.problems || []) if (skip.includes(problem.kind)) addCommand(problem.command);
  if (listed.length === 0 && listed.length === (result.problems || []).length) {
    list.appendChild(element('li', 'none', 'no problem'));
  }
  for (const problem of listed) {
    const item = element('li', 'problem');
    item.dataset.kind = problem.kind || '';
    item.appendChild(element('p', 'message', problem.message));
    if (problem.lines && problem.lines.length > 0) {
      const plural = problem.lines.length > 1 ? 's' : '';
      item.appendChild(element('p', 'lines', `line${plural} ${problem.lines.join(', ')}`));
    }
    // The words where the check gives them; its fix (which may hold a command) otherwise.
    // A fix that no command under "as commands" carries is shown beside the words too: it
    // holds what the words refer to (the TMAX and the simulator's lines of a fidelity
    // problem, the line that subtracts a DC level).
    if (problem.words) item.appendChild(element('p', 'words', problem.words));
    if (problem.fix && (!problem.words || !problem.command)) {
      item.appendChild(element('p', 'fix', `fix: ${problem.fix}`));
    }
    addCommand(problem.command);
    list.appendChild(item);
  }
  for (const note of result.notes || []) {
    const item = element('li', 'note');
    item.dataset.kind = note.kind || '';
    item.appendChild(element('p', 'message', note.message));
    if (note.words) item.appendChild(element('p', 'words', note.words));
    addCommand(note.command);
    list.appendChild(item);
  }
  return commands;
}

// The peaks of both channels with the command line's digits, and what the samples hold
// that is not a number the check's peak could show.
export function showPeaks(list, result, channels) {
  list.textContent = '';
  for (const side of ['left', 'right']) {
    const peak = result[side] && result[side].peak;
    const series = channels && channels[side];
    const parts = [];
    if (typeof peak === 'number') {
      const db = peak > 0 ? ` (${(20 * Math.log10(peak)).toFixed(1)} dBFS)` : '';
      parts.push(`peak ${gForm(peak)}${db}`);
      if (peak > 1) parts.push('above full scale: it will clip when played');
    } else if (peak !== undefined) {
      parts.push(`peak ${peak === null ? 'nan' : String(peak)}`);
    }
    if (series && series.infinities > 0) {
      parts.push(`holds inf (${series.infinities} value${series.infinities > 1 ? 's' : ''} ` +
                 'beyond a float\'s range): players make noise or silence of it');
    }
    if (series && series.nans > 0) {
      parts.push(`holds nan (${series.nans} value${series.nans > 1 ? 's' : ''})`);
    }
    if (parts.length === 0) continue;
    const item = element('li', '', `${side}: ${parts.join('; ')}`);
    item.dataset.side = side;
    list.appendChild(item);
  }
}

// The commands for a shell, each once, folded under "as commands".
export function showCommands(details, list, commands) {
  list.textContent = '';
  for (const command of commands) {
    const item = element('li');
    item.appendChild(element('code', '', command));
    list.appendChild(item);
  }
  details.hidden = commands.length === 0;
}

// The arguments of the plan with the user's choices: the run and the rate replace the
// plan's, or are added where the plan has none; a cleared rate drops the plan's.
export function chosenArguments(planArguments, { run, rate, vectors }) {
  const args = [];
  for (let i = 0; i < planArguments.length; ++i) {
    const argument = planArguments[i];
    if (['--run', '--resample', '--vectors'].includes(argument)) {
      ++i;
      continue;
    }
    args.push(argument);
  }
  if (vectors) args.push('--vectors', vectors);
  if (run) args.push('--run', String(run));
  if (rate) args.push('--resample', String(rate));
  return args;
}

// The name of a repaired export where the check's plan gives none: NAME-repaired.EXT, as
// the check names it.
export function repairedName(fileName) {
  const dot = fileName.lastIndexOf('.');
  return dot > 0 ? `${fileName.slice(0, dot)}-repaired${fileName.slice(dot)}` : `${fileName}-repaired`;
}

// The peak of each variable of a rawfile against full scale.
export function showRawPeaks(list, rawfile) {
  list.textContent = '';
  for (const { name, peak } of rawfile.peaks || []) {
    const db = peak > 0 ? ` (${(20 * Math.log10(peak)).toFixed(1)} dBFS)` : '';
    const over = peak > 1 ? '; above full scale: it will clip when played' : '';
    const item = element('li', '', `${name}: peak ${gForm(peak)}${db}${over}`);
    list.appendChild(item);
  }
}
