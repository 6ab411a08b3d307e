// Netlists for the page's simulator: telling one from an export, reading what the page needs
// from it (the title, the .tran, the .param lines, the sources) and writing the netlist that
// is simulated. Every change keeps the user's lines where they were, one physical line for
// one, so that a line number in the simulator's messages is a line of the user's netlist
// (its title line is line 1).

// A number as the simulator reads it: digits with an optional scale suffix (1k, 4.7u, 2Meg,
// 10mil); letters after the suffix are units and ignored (10uF). NaN for anything else.
const scales = [['meg', 6], ['mil', NaN], ['t', 12], ['g', 9], ['k', 3], ['m', -3], ['u', -6], ['n', -9],
                ['p', -12], ['f', -15], ['a', -18]];
export function spiceNumber(text) {
  const match = /^([+-]?(?:\d+\.?\d*|\.\d+))(?:e([+-]?\d+))?([a-z]*)$/i.exec(String(text).trim());
  if (!match) return NaN;
  const exponent = Number(match[2] || 0);
  const suffix = match[3].toLowerCase();
  if (suffix.startsWith('mil')) return Number(`${match[1]}e${exponent}`) * 25.4e-6;
  // The scale joins the exponent, so that 10u is the double nearest 1e-5, as written.
  const scale = scales.find(([name]) => suffix.startsWith(name));
  return Number(`${match[1]}e${exponent + (scale ? scale[1] : 0)}`);
}

// The netlist's physical lines and its logical ones: a line beginning with + continues the
// one before. `first` is the 1-based number of a logical line's first physical line.
function logicalLines(text) {
  const physical = text.replace(/\r\n?/g, '\n').split('\n');
  const logical = [];
  physical.forEach((line, i) => {
    if (i > 0 && /^\+/.test(line) && logical.length > 0) {
      const last = logical[logical.length - 1];
      last.text += ' ' + line.slice(1);
      last.last = i + 1;
    } else {
      logical.push({ text: line, first: i + 1, last: i + 1 });
    }
  });
  return { physical, logical };
}

// A line without its comment: a * line is all comment; ; and $ (after a blank) end a line.
function uncommented(text) {
  if (/^\s*\*/.test(text)) return '';
  return text.replace(/(?:;|\s\$).*$/, '').trim();
}

const dotCommand = /^\.(tran|end|model|param|subckt|ends|include|lib|op|ac|dc|option|options|ic|nodeset|global|func|control|endc|save|print|plot|measure|meas|temp)\b/i;
const element = /^[rcldvieghfbqmjkxswtuzo][^\s]*\s+\S+\s+\S+/i;
const numericRecord = /^[\s,]*[+-]?(\d|\.\d)[\d.eE+-]*([\s,]+[+-]?(\d|\.\d)[\d.eE+-]*)+[\s,]*$/;

// Whether `text` (the first bytes of a file) is a netlist rather than an export or a
// rawfile: a netlist has a dot command or element lines after its title and hardly any lines
// of numbers only, which is what an export is made of.
export function looksLikeNetlist(text) {
  if (/^Title:/m.test(text.slice(0, 200)) && /^(Plotname|No\. Variables):/m.test(text)) return false;
  const { logical } = logicalLines(text);
  let dots = 0;
  let elements = 0;
  let records = 0;
  for (const line of logical.slice(1)) {
    const code = uncommented(line.text);
    if (code === '') continue;
    if (numericRecord.test(code)) ++records;
    else if (dotCommand.test(code)) ++dots;
    else if (element.test(code)) ++elements;
  }
  return dots > 0 && elements > 0 && records <= elements;
}

// What the page reads from a netlist: {title, tran, params, sources, controlTran}, where
// tran is {tstep, tstop, tstart, tmax, uic, line} of the .tran line (or of a tran command in
// a .control block, which the page does not run), params [{name, value, line}] and sources
// [{name, line, nodes}] the independent sources.
export function readNetlist(text) {
  const { logical } = logicalLines(text);
  const found = { title: logical.length > 0 ? logical[0].text.trim() : '', tran: null, params: [],
                  sources: [], controls: [] };
  let control = null;
  for (const line of logical.slice(1)) {
    const code = uncommented(line.text);
    if (control) {
      if (/^\.endc\b/i.test(code)) {
        found.controls.push({ first: control, last: line.last });
        control = null;
      } else if (/^tran\s/i.test(code) && !found.tran) {
        found.tran = tranOf(code, line, true);
      }
      continue;
    }
    if (/^\.control\b/i.test(code)) control = line.first;
    else if (/^\.tran\s/i.test(code)) found.tran = tranOf(code, line, false);
    else if (/^\.param\s/i.test(code)) found.params.push(...paramsOf(code, line));
    else if (/^\.end\s*$/i.test(code)) break;
    else if (/^[vi]/i.test(code)) {
      const words = code.split(/[\s(),]+/).filter(Boolean);
      if (words.length >= 3) found.sources.push({ name: words[0], nodes: [words[1], words[2]], line: line.first });
    }
  }
  return found;
}

function tranOf(code, line, inControl) {
  const words = code.replace(/^\.?tran\s+/i, '').split(/\s+/).filter(Boolean);
  const uic = words.some((word) => /^uic$/i.test(word));
  const numbers = words.filter((word) => !/^uic$/i.test(word)).map(spiceNumber);
  const [tstep, tstop, tstart = 0, tmax = NaN] = numbers;
  return { tstep, tstop, tstart, tmax, uic, line: line.first, lines: line.last - line.first + 1,
           inControl };
}

// name=value pairs of a .param line, the value as written (an expression may hold blanks
// inside braces or quotes).
function paramsOf(code, line) {
  const params = [];
  const body = code.replace(/^\.param\s+/i, '');
  const pattern = /([A-Za-z_][\w.]*)\s*=\s*(\{[^}]*\}|'[^']*'|"[^"]*"|[^\s=]+)/g;
  for (let match; (match = pattern.exec(body));) {
    params.push({ name: match[1], value: match[2], line: line.first });
  }
  return params;
}

// The rates a WAV usually has; a .tran's step becomes the nearest of them.
const commonRates = [8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000,
                     176400, 192000];

// The WAV's rate for a .tran step: 1/tstep rounded to the nearest common rate (by ratio).
export function rateForStep(tstep) {
  const wanted = 1 / tstep;
  let best = commonRates[0];
  for (const rate of commonRates) {
    if (Math.abs(Math.log(rate / wanted)) < Math.abs(Math.log(best / wanted))) best = rate;
  }
  return best;
}

// The simulator's largest step for an audio-grade result: a quarter of a sample. Measured on
// the bundled circuits against simulations 64 times finer, the error within 0 to 20 kHz is
// -84 dB (tone stack), -95 dB (diode clipper) and -111 dB (gain stage) at a quarter, and
// -69, -71 and -87 dB at one sample; an eighth gains 10 dB more but takes twice the time.
export const stepsPerSample = 4;

// The analysis the page runs: the netlist's own .tran, or one of `offered` ({duration, rate})
// where it has none, with TMAX made fine enough, or `finer` where that is finer still (the
// TMAX the estimate of a simulation before asked for). Returns {tstep, tstop, tstart, tmax,
// uic, rate, said}, `said` being what was chosen, in words; null when there is no usable .tran.
export function audioAnalysis(found, offered, finer = NaN) {
  let tran = found.tran;
  const said = [];
  if (!tran) {
    if (!offered || !(offered.duration > 0) || !(offered.rate > 0)) return null;
    tran = { tstep: 1 / offered.rate, tstop: offered.duration, tstart: 0, tmax: NaN, uic: false };
    said.push(`The netlist has no .tran: ${offered.duration} s are simulated at ${offered.rate} Hz.`);
  } else if (tran.inControl) {
    said.push(`The tran command of the .control block is run as a .tran line; the rest of the block is not run.`);
  }
  if (!(tran.tstep > 0) || !(tran.tstop > tran.tstart)) return null;
  const rate = rateForStep(tran.tstep);
  const finest = 1 / (rate * stepsPerSample);
  let tmax = tran.tmax;
  if (!(tmax > 0)) {
    tmax = finest;
    said.push(`No TMAX was given: the simulator's step is held to ${formatTime(tmax)} (a quarter of a sample).`);
  } else if (tmax > finest) {
    said.push(`The TMAX of ${formatTime(tran.tmax)} is coarser than audio needs: ${formatTime(finest)} (a quarter of a sample) is used.`);
    tmax = finest;
  } else {
    said.push(`The netlist's TMAX of ${formatTime(tmax)} is kept.`);
  }
  if (finer > 0 && finer < tmax) {
    said[said.length - 1] = `The simulator's step is held to ${formatTime(finer)}, finer, as the ` +
                            'fidelity estimate of the simulation before asked.';
    tmax = finer;
  }
  said.push(`The WAV is made at ${rate} Hz from the step of ${formatTime(tran.tstep)}.`);
  return { tstep: tran.tstep, tstop: tran.tstop, tstart: tran.tstart, tmax, uic: tran.uic, rate,
           said: said.join(' ') };
}

export function formatTime(seconds) {
  const units = [[1, 's'], [1e-3, 'ms'], [1e-6, 'µs'], [1e-9, 'ns']];
  for (const [scale, unit] of units) {
    if (Math.abs(seconds) >= scale) return `${Number((seconds / scale).toPrecision(4))} ${unit}`;
  }
  return `${seconds} s`;
}

// The simulator's own form of a number, exact enough for any step.
export function spiceText(value) {
  return String(Number(value.toPrecision(15)));
}

// The netlist that is simulated: the user's, with the .tran line (or the tran command of a
// .control block) written anew, the .control blocks made comments (the page runs the
// simulation itself), the .param values of `values` ({name: value}) and the source named by
// `drive` ({name, line}) given `line`. Every line keeps its number; a .tran the netlist lacks
// goes before its .end.
export function simulatedNetlist(text, found, analysis, values = {}, drive = null) {
  const physical = text.replace(/\r\n?/g, '\n').split('\n');
  const tran = `.tran ${spiceText(analysis.tstep)} ${spiceText(analysis.tstop)} ` +
               `${spiceText(analysis.tstart)} ${spiceText(analysis.tmax)}${analysis.uic ? ' uic' : ''}`;
  for (const block of found.controls) {
    for (let n = block.first; n <= block.last; ++n) physical[n - 1] = '*';
  }
  const replace = (first, count, line) => {
    physical[first - 1] = line;
    for (let n = first + 1; n < first + count; ++n) physical[n - 1] = '*';
  };
  const byLine = new Map();
  for (const param of found.params) {
    if (!byLine.has(param.line)) byLine.set(param.line, []);
    byLine.get(param.line).push(param);
  }
  for (const [line, params] of byLine) {
    if (!params.some((param) => Object.hasOwn(values, param.name))) continue;
    const count = continuationCount(physical, line);
    replace(line, count, '.param ' + params.map((param) =>
      `${param.name}=${Object.hasOwn(values, param.name) ? values[param.name] : param.value}`).join(' '));
  }
  if (drive) replace(drive.source.line, continuationCount(physical, drive.source.line), drive.line);
  if (found.tran && !found.tran.inControl) {
    replace(found.tran.line, found.tran.lines, tran);
  } else {
    let end = physical.findIndex((line, i) => i > 0 && /^\s*\.end\s*$/i.test(line));
    if (end < 0) end = physical.length;
    physical.splice(end, 0, tran);
  }
  if (!physical.some((line, i) => i > 0 && /^\s*\.end\s*$/i.test(line))) physical.push('.end');
  const netlist = physical.join('\n');
  return netlist.endsWith('\n') ? netlist : `${netlist}\n`;
}

function continuationCount(physical, first) {
  let count = 1;
  while (first + count - 1 < physical.length && /^\+/.test(physical[first + count - 1])) ++count;
  return count;
}
