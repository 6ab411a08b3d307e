// The page's circuit panel: a netlist pasted, dropped, picked or taken from the examples is
// simulated in a worker of its own (the simulator loads from quorlen-engine.js beside the
// page when the first netlist comes), with a progress bar and a Stop button. The
// simulator's rawfile then goes through quorlen-check --repair --vectors --resample and the
// page's conversion, like any rawfile; the result before is kept to listen to against the
// new one.
import { examples } from './sim-examples.js';
import { messageWords, simulationFailed, simulatorMessages } from './sim-messages.js';
import { audioAnalysis, formatTime, looksLikeNetlist, readNetlist, simulatedNetlist } from './sim-netlist.js';
import { simulationCommands } from './sim-plan.js';
import { readWav, recordingDrive } from './sim-recording.js';
import { fidelityWords, finerStep } from './sim-fidelity.js';
import { defaultVectors, rawfileVariables } from './sim-vectors.js';
import { checkResult } from './quorlen-plan.js';
import { $, jobs, measuring } from './quorlen-state.js';

// With ?measure, the times of a simulation's steps are kept in the body's data attributes.
let began = 0;
function mark(step) {
  if (measuring) document.body.dataset[step] = String(performance.now() - began);
}

// The engine's script, loaded once: resolves with the source of a simulator worker.
let engineLoading = null;
function loadEngine() {
  if (!engineLoading) {
    engineLoading = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'quorlen-engine.js';
      script.onload = () => {
        const made = window.quorlenSimulator;
        if (!made || typeof made.engine !== 'function') {
          reject(new Error('quorlen-engine.js holds no simulator'));
          return;
        }
        const source = `(${made.engine})();\n(${made.worker})();\n`;
        resolve(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
        // The workers start from the Blob: the page lets go of the script's 20 MB.
        delete window.quorlenSimulator;
        script.remove();
      };
      script.onerror = () => reject(new Error('the simulator quorlen-engine.js could not be loaded: ' +
                                              'it must be in the folder of this page'));
      document.head.appendChild(script);
    });
    engineLoading.catch(() => (engineLoading = null));
  }
  return engineLoading;
}

// A started simulator worker, the next one started once the last has finished.
let spareWorker = null;
function simulatorWorker(url) {
  const worker = spareWorker || new Worker(url);
  spareWorker = null;
  return worker;
}

// The panel. `hooks.convert(exportFile, rawFile)` shows a text export made from a rawfile as
// the page shows any, and resolves with its WAV.
export function simulatorPanel(hooks) {
  const editor = $('netlist');
  const exampleChoice = $('example');
  const paramsPanel = $('params');
  const offer = $('offer-tran');
  const durationInput = $('sim-duration');
  const rateInput = $('sim-rate');
  const recordingInput = $('recording');
  const recordingWords = $('recording-words');
  const driveChoice = $('drive');
  const peakInput = $('peak');
  const simulateButton = $('simulate');
  const stopButton = $('stop');
  const status = $('sim-status');
  const progress = $('sim-progress');
  const messages = $('sim-messages');
  const analysisWords = $('analysis');
  const fidelity = $('sim-fidelity');
  const finerButton = $('sim-finer');
  const leftChoice = $('sim-left');
  const rightChoice = $('sim-right');
  const rawfileLink = $('rawfile');
  const netlistLink = $('netlist-file');
  const previous = $('previous');
  const previousPlayer = $('previous-player');
  const previousWords = $('previous-words');

  const state = {
    name: 'circuit.cir',
    found: null,
    recording: null,     // {name, rate, channels, frames, samples}
    worker: null,
    rawfile: null,       // {file, variables, rate}
    current: null,       // {blob, words}
    previousUrl: null,
    urls: [],
    running: 0,
    finer: NaN,          // the TMAX asked for by the estimate of a simulation of this netlist
    offeredFiner: NaN,   // the one the finer button offers
  };

  for (const example of examples) {
    const item = document.createElement('option');
    item.value = example.name;
    item.textContent = example.title;
    exampleChoice.appendChild(item);
  }

  const link = (anchor, blob, name, words) => {
    const url = URL.createObjectURL(blob);
    state.urls.push(url);
    anchor.href = url;
    anchor.download = name;
    anchor.textContent = words;
    anchor.hidden = false;
  };
  const baseName = () => state.name.replace(/\.[^.]*$/, '') || 'circuit';

  // The .param fields, the sources and the offered .tran of the netlist in the editor; a
  // value typed in a field stays while the netlist still has that parameter.
  function readEditor() {
    const typed = {};
    for (const field of paramsPanel.querySelectorAll('input')) {
      if (field.value !== field.defaultValue) typed[field.name] = field.value;
    }
    state.found = readNetlist(editor.value);
    paramsPanel.textContent = '';
    for (const param of state.found.params) {
      const label = document.createElement('label');
      label.htmlFor = `param-${param.name}`;
      label.textContent = `.param ${param.name}`;
      const field = document.createElement('input');
      field.type = 'text';
      field.id = `param-${param.name}`;
      field.name = param.name;
      field.defaultValue = param.value;
      field.value = Object.hasOwn(typed, param.name) ? typed[param.name] : param.value;
      field.autocomplete = 'off';
      paramsPanel.append(label, field);
    }
    paramsPanel.hidden = state.found.params.length === 0;
    offer.hidden = Boolean(state.found.tran);
    const chosen = driveChoice.value;
    driveChoice.textContent = '';
    for (const source of state.found.sources) {
      const item = document.createElement('option');
      item.value = source.name;
      item.textContent = `${source.name} (between ${source.nodes[0]} and ${source.nodes[1]})`;
      driveChoice.appendChild(item);
    }
    const names = state.found.sources.map((source) => source.name);
    driveChoice.value = names.includes(chosen) ? chosen : names.find((name) => /in/i.test(name)) || names[0] || '';
  }

  function paramValues() {
    const values = {};
    for (const field of paramsPanel.querySelectorAll('input')) {
      if (field.value.trim() !== '') values[field.name] = field.value.trim();
    }
    return values;
  }

  function showMessages(list) {
    messages.textContent = '';
    for (const message of list) {
      const item = document.createElement('li');
      item.className = message.severity;
      item.dataset.line = String(message.line);
      item.textContent = messageWords(message);
      messages.appendChild(item);
    }
  }

  function finish(stateName, words) {
    progress.hidden = true;
    stopButton.disabled = true;
    simulateButton.disabled = false;
    status.textContent = words;
    document.body.dataset.state = stateName;
  }

  // The netlist, its analysis and commands as they are simulated, or a refusal in words.
  function plan() {
    readEditor();
    const found = state.found;
    const offered = { duration: Number(durationInput.value), rate: Number(rateInput.value) };
    let drive = null;
    let analysis;
    if (state.recording) {
      const source = found.sources.find((item) => item.name === driveChoice.value);
      if (!source) return { refusal: 'The recording needs a source to drive: the netlist has no V or I source.' };
      const peak = Number(peakInput.value);
      if (!(peak > 0)) return { refusal: 'The peak in volts must be a number above 0.' };
      const made = recordingDrive(state.recording, source, peak);
      const base = audioAnalysis(found, offered, state.finer);
      if (!base) return { refusal: 'The netlist has no .tran that the page can run: give one, or a duration and a rate.' };
      analysis = { ...base, tstart: 0, tstop: made.duration,
                   said: `${base.said} The recording (${formatTime(made.duration)}) drives ${source.name}, its loudest sample at ${peak} V; the simulation lasts as long.` };
      drive = { source, line: made.line, switches: made.switches };
    } else {
      analysis = audioAnalysis(found, offered, state.finer);
      if (!analysis) return { refusal: 'The netlist has no .tran that the page can run: give one, or a duration and a rate.' };
    }
    const netlist = simulatedNetlist(editor.value, found, analysis, paramValues(), drive);
    return { netlist, analysis, ...simulationCommands(analysis, drive ? drive.switches : []) };
  }

  async function simulate() {
    began = performance.now();
    const run = ++state.running;
    stop(false);
    const planned = plan();
    messages.textContent = '';
    fidelity.hidden = true;
    finerButton.hidden = true;
    if (planned.refusal) {
      analysisWords.textContent = '';
      finish('failed', planned.refusal);
      return;
    }
    const { netlist, analysis } = planned;
    analysisWords.textContent = analysis.said;
    link(netlistLink, new Blob([netlist], { type: 'text/plain' }), `${baseName()}-simulated.cir`,
         'Download the netlist as simulated');
    document.body.dataset.state = 'simulating';
    simulateButton.disabled = true;
    stopButton.disabled = false;
    progress.value = 0;
    progress.hidden = false;
    status.textContent = 'Loading the simulator …';
    let url;
    try {
      url = await loadEngine();
    } catch (error) {
      if (run === state.running) finish('failed', `Failed: ${error.message}`);
      return;
    }
    if (run !== state.running) return;
    mark('simulatorLoaded');
    const span = analysis.tstop - analysis.tstart;
    const what = state.recording ? 'of the recording' : 'simulated';
    status.textContent = `Simulating ${state.name}: 0 s of ${formatTime(span)} ${what}`;
    const result = await new Promise((resolve) => {
      const worker = simulatorWorker(url);
      state.worker = worker;
      worker.onmessage = ({ data }) => {
        if (data.type === 'progress') {
          progress.value = (data.reached - analysis.tstart) / span;
          status.textContent = `Simulating ${state.name}: ${formatTime(data.reached - analysis.tstart)} of ` +
                               `${formatTime(span)} ${what}`;
          return;
        }
        if (data.type === 'started') {
          mark('simulatorStarted');
          return;
        }
        resolve(data);
      };
      worker.onerror = (event) => resolve({ type: 'failed', message: event.message, errors: [], info: '' });
      worker.postMessage({ type: 'simulate', netlist, commands: planned.commands, after: planned.after });
    });
    if (run !== state.running) return;
    mark('simulated');
    state.worker.terminate();
    state.worker = null;
    await showResult(result, netlist, analysis);
    // The next simulator starts once this result is shown, so that the two do not take their
    // memory at the same time.
    if (run === state.running && !spareWorker) spareWorker = new Worker(url);
  }

  async function showResult(result, netlist, analysis) {
    const printed = (result.info || '').split('\n');
    // Errors in a netlist's parameters the simulator prints among its other output.
    const numbered = [];
    printed.forEach((line, i) => {
      if (!/^Netlist line no\./.test(line)) return;
      const said = printed.slice(i + 1).find((next) => next.trim() !== '');
      numbered.push(line, said || '');
    });
    const lines = [...numbered, ...(result.errors || [])];
    const list = simulatorMessages(lines, netlist);
    showMessages(list);
    const failed = result.type !== 'result' || !result.rawfile || simulationFailed(lines);
    if (failed) {
      const first = list.find((message) => message.severity === 'error') || list[0];
      const why = first ? messageWords(first) : result.message || 'the simulator wrote no result';
      finish('failed', `The simulation failed: ${why}`);
      return;
    }
    const file = new File([result.rawfile], `${baseName()}.raw`, { type: 'application/octet-stream' });
    const variables = rawfileVariables(result.rawfile);
    result.rawfile = null;  // the File holds the bytes now
    state.rawfile = { file, variables, rate: analysis.rate, tmax: analysis.tmax, words: paramWords() };
    link(rawfileLink, file, file.name, `Download the simulator's rawfile ${file.name}`);
    const [left, right] = defaultVectors(variables);
    for (const [select, chosen] of [[leftChoice, left], [rightChoice, right]]) {
      select.textContent = '';
      for (const variable of variables) {
        if (variable.kind === 'time') continue;
        const item = document.createElement('option');
        item.value = variable.name;
        item.textContent = `${variable.name} (${variable.kind})`;
        item.selected = variable.name === chosen;
        select.appendChild(item);
      }
    }
    $('sim-vectors').hidden = false;
    await convert();
  }

  function paramWords() {
    const values = Object.entries(paramValues()).map(([name, value]) => `${name}=${value}`);
    const recording = state.recording ? `${state.recording.name} at ${peakInput.value} V` : '';
    return [...values, recording].filter(Boolean).join(', ') || state.name;
  }

  // The rawfile through the check's repair with the chosen vectors, then converted.
  async function convert() {
    const raw = state.rawfile;
    if (!raw) return;
    status.textContent = `Making a text export of ${raw.file.name} …`;
    document.body.dataset.state = 'working';
    const args = ['--repair', '--vectors', `${leftChoice.value},${rightChoice.value}`, '--resample', String(raw.rate)];
    let made;
    // Under a name that the programs take as it is: letters, digits, - and _.
    const programName = raw.file.name.replace(/[^\w.-]|\.(?=.*\.)/g, '_').replace(/^[-.]/, '_');
    const given = new File([raw.file], programName);
    fidelity.hidden = true;
    finerButton.hidden = true;
    try {
      made = await jobs.runner.run('check', given, args);
    } catch (error) {
      finish('failed', `Failed: the rawfile could not be converted: ${error.message}`);
      return;
    }
    if (made.status !== 0 || made.outLength === 0) {
      finish('failed', `Failed: ${made.message.trim() || `quorlen-check ended with status ${made.status}`}`);
      return;
    }
    progress.hidden = true;
    stopButton.disabled = true;
    simulateButton.disabled = false;
    status.textContent = `Simulated ${state.name}; ${leftChoice.value} on the left, ${rightChoice.value} on the right`;
    mark('exported');
    const exportFile = new File(made.out, `${baseName()}.txt`, { type: 'text/plain' });
    const wav = await hooks.convert(exportFile, raw.file);
    mark('shown');
    if (!wav) return;
    if (state.current && state.current.blob !== wav) {
      if (state.previousUrl) URL.revokeObjectURL(state.previousUrl);
      state.previousUrl = URL.createObjectURL(state.current.blob);
      previousPlayer.src = state.previousUrl;
      previousWords.textContent = state.current.words;
      previous.hidden = false;
    }
    state.current = { blob: wav, words: raw.words };
    await sayFidelity(given, args, raw);
  }

  // The check's estimate of the rawfile's points for the vectors and the rate converted.
  async function sayFidelity(given, repairArgs, raw) {
    const vectors = [leftChoice.value, rightChoice.value];
    let words = '';
    let finer = NaN;
    try {
      const described = await checkResult(await jobs.runner.run('check', given, ['--json', ...repairArgs.slice(1)]));
      words = fidelityWords(described, vectors);
      finer = finerStep(described, raw.tmax);
    } catch {
      words = '';  // the WAV stands; only the estimate is not said
    }
    if (state.rawfile !== raw || leftChoice.value !== vectors[0] || rightChoice.value !== vectors[1]) return;
    fidelity.textContent = words;
    fidelity.hidden = words === '';
    state.offeredFiner = finer;
    finerButton.textContent = `Simulate again with the step held to ${formatTime(finer)}`;
    finerButton.hidden = !(finer > 0);
  }

  // Ends the simulation running, if one is.
  function stop(said = true) {
    const busy = Boolean(state.worker) || !stopButton.disabled;
    if (state.worker) state.worker.terminate();
    state.worker = null;
    if (said && busy) {
      ++state.running;
      finish('stopped', `Stopped: ${status.textContent.replace(/^Simulating /, '')}`);
    }
  }

  // A file given to the page: a netlist is shown and simulated, a WAV file is taken as the
  // recording while a netlist is shown. Resolves true when the file was taken.
  // Only a file named as a netlist or a WAV file is read here: in Firefox, a file read on the
  // page's thread could now and then no longer be read by the workers that convert it, so an
  // export is left to them untouched.
  async function offerFile(file) {
    if (/\.wav$/i.test(file.name)) {
      if (!state.found) return false;
      await takeRecording(file);
      return true;
    }
    if (!/\.(cir|net|sp|spi|spice|ckt|cdl)$/i.test(file.name)) return false;
    const head = await file.slice(0, 1 << 16).text();
    if (!looksLikeNetlist(head)) return false;
    $('circuit').open = true;
    $('circuit').scrollIntoView({ block: 'start' });
    state.name = file.name || 'circuit.cir';
    editor.value = await file.text();
    state.finer = NaN;
    exampleChoice.value = '';
    readEditor();
    await simulate();
    return true;
  }

  async function takeRecording(file) {
    const read = readWav(await file.arrayBuffer());
    if (read.refusal) {
      state.recording = null;
      recordingWords.textContent = `${file.name} cannot be the input: ${read.refusal}`;
      return;
    }
    state.recording = { name: file.name, ...read };
    const mixed = read.channels > 1 ? `, its ${read.channels} channels mixed to one` : '';
    recordingWords.textContent = `${file.name}: ${formatTime(read.frames / read.rate)} at ${read.rate} Hz${mixed}. ` +
                                 'Simulate to hear it through the circuit.';
    $('forget-recording').hidden = false;
  }

  // Someone about to give a circuit: the simulator loads and starts meanwhile.
  const prepare = () => {
    loadEngine().then((url) => {
      if (!spareWorker && !state.worker) spareWorker = new Worker(url);
    }, () => {});
  };
  for (const event of ['focusin', 'pointerdown']) $('circuit').addEventListener(event, prepare, { once: true });
  exampleChoice.addEventListener('change', () => {
    const example = examples.find((item) => item.name === exampleChoice.value);
    if (!example) return;
    state.name = example.name;
    editor.value = example.text;
    state.finer = NaN;
    readEditor();
    simulate();
  });
  editor.addEventListener('change', () => {
    state.finer = NaN;  // a step asked for by another netlist's estimate is not this one's
    if (editor.value.trim() !== '') readEditor();
  });
  finerButton.addEventListener('click', () => {
    state.finer = state.offeredFiner;
    simulate();
  });
  simulateButton.addEventListener('click', () => {
    if (editor.value.trim() !== '') simulate();
  });
  stopButton.addEventListener('click', () => stop());
  recordingInput.addEventListener('change', () => {
    if (recordingInput.files.length > 0) takeRecording(recordingInput.files[0]);
  });
  $('forget-recording').addEventListener('click', () => {
    state.recording = null;
    recordingInput.value = '';
    recordingWords.textContent = '';
    $('forget-recording').hidden = true;
  });
  leftChoice.addEventListener('change', convert);
  rightChoice.addEventListener('change', convert);

  // Whether a file is one that the panel may take: named as a netlist or a WAV file.
  const takes = (file) => /\.(wav|cir|net|sp|spi|spice|ckt|cdl)$/i.test(file.name);
  return { offerFile, takes };
}
