// The page: takes an export (picked or dropped), has workers convert and check it, and
// shows the report line, the findings, the plots, the player and the downloads.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const exportInput = $('export');
  const frequencyInput = $('frequency');
  const rateInput = $('rate');
  const progress = $('progress');
  const status = $('status');
  const report = $('report');
  const message = $('message');
  const problems = $('problems');
  const peaks = $('peaks');
  const player = $('player');
  const wavLink = $('wav');
  const repairedLink = $('repaired');
  const signalCanvas = $('signal');
  const stepsCanvas = $('steps');

  let currentFile = null;
  let view = { from: 0, to: 1 };
  let channels = null;  // {left, right} series
  let steps = null;
  let urls = [];

  function colours() {
    const style = getComputedStyle(document.body);
    const value = (name) => style.getPropertyValue(name).trim();
    return {
      text: value('--text'),
      grid: value('--grid'),
      left: value('--left'),
      right: value('--right'),
      steps: value('--steps'),
    };
  }

  function redraw() {
    const palette = colours();
    quorlenPlot.draw(signalCanvas, [
      { series: channels && channels.left, name: 'left', colour: palette.left, unit: '' },
      { series: channels && channels.right, name: 'right', colour: palette.right, unit: '' },
    ], view, palette);
    quorlenPlot.draw(stepsCanvas, [
      { series: steps, name: 'time step − mean step', colour: palette.steps, unit: ' ppm' },
    ], view, palette);
    signalCanvas.setAttribute('data-drawn', channels ? 'yes' : 'no');
    stepsCanvas.setAttribute('data-drawn', steps ? 'yes' : 'no');
  }

  function setView(next) {
    view = next;
    redraw();
  }

  function forgetUrls() {
    for (const url of urls) URL.revokeObjectURL(url);
    urls = [];
  }

  function linkTo(link, blob, name) {
    const url = URL.createObjectURL(blob);
    urls.push(url);
    link.href = url;
    link.download = name;
    link.hidden = false;
    return url;
  }

  // The samples of the WAV file's "data" chunk, as a view of its bytes.
  function samplesOf(bytes) {
    const data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let at = 12;
    while (at + 8 <= bytes.byteLength) {
      const id = String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
      const size = data.getUint32(at + 4, true);
      if (id === 'data') {
        const start = at + 8;
        const count = Math.floor(Math.min(size, bytes.byteLength - start) / 8) * 2;
        if ((bytes.byteOffset + start) % 4 === 0) {
          return new Float32Array(bytes.buffer, bytes.byteOffset + start, count);
        }
        return new Float32Array(bytes.slice(start, start + count * 4).buffer);
      }
      at += 8 + size + (size & 1);
    }
    return new Float32Array(0);
  }

  function decibels(peak) {
    if (!(peak > 0)) return '';
    return ` (${(20 * Math.log10(peak)).toFixed(1)} dBFS)`;
  }

  function showPeaks(result) {
    peaks.textContent = '';
    for (const side of ['left', 'right']) {
      const peak = result[side] && result[side].peak;
      if (peak === undefined) continue;
      const item = document.createElement('li');
      const over = peak > 1 ? ' — above full scale: it will clip when played' : '';
      item.textContent = `${side} peak ${peak === null ? 'not a number' : peak}` +
                         `${decibels(peak)}${over}`;
      peaks.appendChild(item);
    }
  }

  function showProblems(checked) {
    problems.textContent = '';
    const add = (text, className) => {
      const item = document.createElement('li');
      if (className) item.className = className;
      item.textContent = text;
      problems.appendChild(item);
      return item;
    };
    let result = null;
    try {
      result = checked.json.trim() === '' ? null : JSON.parse(checked.json.trim().split('\n')[0]);
    } catch (e) {
      result = null;
    }
    if (!result || result.readable === false) {
      // No result, or the export could not be read: the check's own message says why.
      add(checked.message.trim() || (result && result.error) || 'the check gave no result',
          'failure');
      return;
    }
    showPeaks(result);
    if (!result.problems || result.problems.length === 0) {
      add('no problem', 'none');
      return;
    }
    for (const problem of result.problems) {
      const item = add('', 'problem');
      const what = document.createElement('p');
      what.className = 'message';
      what.textContent = problem.message;
      item.appendChild(what);
      if (problem.lines && problem.lines.length > 0) {
        const lines = document.createElement('p');
        lines.className = 'lines';
        lines.textContent = `line${problem.lines.length > 1 ? 's' : ''} ${problem.lines.join(', ')}`;
        item.appendChild(lines);
      }
      if (problem.fix) {
        const fix = document.createElement('p');
        fix.className = 'fix';
        fix.textContent = `fix: ${problem.fix}`;
        item.appendChild(fix);
      }
      if (problem.command) {
        const command = document.createElement('code');
        command.textContent = problem.command;
        item.appendChild(command);
      }
      item.dataset.kind = problem.kind || '';
    }
  }

  let lastFieldsKey = null;
  function fieldsKey() {
    return JSON.stringify([frequencyInput.value.trim(), rateInput.value.trim()]);
  }

  // The workers read the file ahead on threads of their own where the browser allows it;
  // ?read-here in the page's address has each read it for itself, one slice at a time.
  const readHere = new URLSearchParams(location.search).has('read-here');

  // Each job's worker is started before the job, so that it is ready when the job comes.
  let nextWorker = new Worker('quorlen-worker.js');
  function takeWorker() {
    const worker = nextWorker;
    nextWorker = new Worker('quorlen-worker.js');
    return worker;
  }

  // Runs one job in a worker of its own, ended as soon as it has answered.
  const workers = new Set();
  function runJob(job, file, args, onProgress) {
    return new Promise((resolve, reject) => {
      const worker = takeWorker();
      workers.add(worker);
      const end = () => {
        worker.terminate();
        workers.delete(worker);
      };
      worker.onmessage = ({ data }) => {
        if (data.type === 'progress') {
          onProgress(data.value);
          return;
        }
        end();
        if (data.type === 'result') {
          // What each job's program took, for those who measure the page.
          const taken = JSON.parse(document.body.dataset.memory || '{}');
          if (!taken[job]) taken[job] = data.result.memory;
          document.body.dataset.memory = JSON.stringify(taken);
          resolve(data.result);
        } else {
          reject(new Error(data.message));
        }
      };
      worker.onerror = (event) => {
        end();
        reject(new Error(event.message || 'the worker stopped'));
      };
      worker.postMessage({ job, file, args, readHere });
    });
  }

  function showConverted(converted) {
    // The report line as printed, without its line end.
    report.textContent = converted.report.replace(/\r?\n$/, '');
    message.textContent = converted.message.replace(/\r?\n$/, '');
    const wav = converted.wav;
    if (wav && wav.byteLength > 0) {
      const blob = new Blob([wav], { type: 'audio/wav' });
      const url = linkTo(wavLink, blob, converted.wavName);
      wavLink.textContent = `Download ${converted.wavName} (${blob.size} bytes)`;
      player.src = url;
      const samples = samplesOf(wav);
      const frames = samples.length / 2;
      channels = {
        left: quorlenPlot.makeSeries(samples, 0, 2, frames),
        right: quorlenPlot.makeSeries(samples, 1, 2, frames),
      };
    }
    redraw();
  }

  let generation = 0;
  async function start() {
    const file = currentFile;
    if (!file) return;
    lastFieldsKey = fieldsKey();
    const run = ++generation;
    const stale = () => run !== generation;
    for (const worker of workers) worker.terminate();
    workers.clear();
    forgetUrls();
    channels = null;
    steps = null;
    view = { from: 0, to: 1 };
    report.textContent = '';
    message.textContent = '';
    problems.textContent = '';
    peaks.textContent = '';
    wavLink.hidden = true;
    repairedLink.hidden = true;
    player.removeAttribute('src');
    player.load();
    progress.value = 0;
    progress.hidden = false;
    status.textContent = `Converting ${file.name} …`;
    document.body.dataset.state = 'working';
    document.body.dataset.memory = '{}';
    redraw();

    // The conversion reads the file once, the time steps and the check once more each.
    const read = { convert: 0, steps: 0, check: 0 };
    const moved = (job) => (value) => {
      if (stale()) return;
      read[job] = value;
      progress.value = (2 * read.convert + read.steps + read.check) / 4;
    };
    const frequency = frequencyInput.value.trim();
    const rate = rateInput.value.trim();
    const began = performance.now();
    try {
      const converted = await runJob('convert', file, frequency === '' ? [] : [frequency],
                                     moved('convert'));
      if (stale()) return;
      document.body.dataset.convertedAfter = String(performance.now() - began);
      showConverted(converted);
      moved('convert')(1);
      status.textContent = `Checking ${file.name} …`;

      // One after the other, so that only one program holds memory at a time: the findings
      // first, then the plot of the time steps.
      const checked = await runJob('check', file, ['--json'], moved('check'));
      if (stale()) return;
      showProblems({ json: await new Blob(checked.out).text(), message: checked.message });
      const stepped = await runJob('steps', file, [], moved('steps'));
      if (stale()) return;
      steps = quorlenPlot.makeSeries(stepped.steps, 0, 1, stepped.steps.length);
      redraw();

      // A repaired export is offered only where there is something to repair, or a rate to
      // resample to: a clean export needs none.
      const repairArgs = ['--repair'];
      if (rate !== '') repairArgs.push('--resample', rate);
      const repaired = checked.status === 0 && rate === ''
                           ? null
                           : await runJob('check', file, repairArgs, () => {});
      if (stale()) return;
      if (repaired !== null && repaired.status === 0 && repaired.outLength > 0) {
        const dot = file.name.lastIndexOf('.');
        const name = (dot > 0 ? file.name.slice(0, dot) : file.name) + '-repaired.txt';
        linkTo(repairedLink, new Blob(repaired.out, { type: 'text/plain' }), name);
        repairedLink.textContent = `Download the repaired export ${name}`;
      }
    } catch (error) {
      if (stale()) return;
      message.textContent = `The page could not run the programs: ${error.message}`;
    }
    progress.value = 1;
    progress.hidden = true;
    status.textContent = `Done: ${file.name}`;
    document.body.dataset.doneAfter = String(performance.now() - began);
    document.body.dataset.state = 'done';
  }

  function choose(file) {
    currentFile = file;
    start();
  }

  exportInput.addEventListener('change', () => {
    if (exportInput.files.length > 0) choose(exportInput.files[0]);
  });
  // The frequency and the rate take effect when the field is left or Enter is pressed.
  // A field left unchanged since the last run starts none.
  for (const field of [frequencyInput, rateInput]) {
    field.addEventListener('change', () => {
      if (fieldsKey() !== lastFieldsKey) start();
    });
  }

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

  // Zoom and pan: the wheel and dragging on a plot, the buttons, and the keys + − ← → 0
  // on a focused plot.
  for (const canvas of [signalCanvas, stepsCanvas]) {
    canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      const at = event.offsetX / canvas.clientWidth;
      setView(quorlenPlot.zoomed(view, event.deltaY < 0 ? 0.8 : 1.25, at));
    }, { passive: false });
    let dragFrom = null;
    canvas.addEventListener('pointerdown', (event) => {
      dragFrom = { x: event.clientX, view };
      canvas.setPointerCapture(event.pointerId);
    });
    canvas.addEventListener('pointermove', (event) => {
      if (!dragFrom) return;
      const shift = -(event.clientX - dragFrom.x) / canvas.clientWidth;
      setView(quorlenPlot.moved(dragFrom.view, shift));
    });
    canvas.addEventListener('pointerup', () => (dragFrom = null));
    canvas.addEventListener('keydown', (event) => {
      const actions = {
        '+': () => quorlenPlot.zoomed(view, 0.5, 0.5),
        '=': () => quorlenPlot.zoomed(view, 0.5, 0.5),
        '-': () => quorlenPlot.zoomed(view, 2, 0.5),
        ArrowLeft: () => quorlenPlot.moved(view, -0.25),
        ArrowRight: () => quorlenPlot.moved(view, 0.25),
        '0': () => ({ from: 0, to: 1 }),
        Home: () => ({ from: 0, to: 1 }),
      };
      if (actions[event.key]) {
        event.preventDefault();
        setView(actions[event.key]());
      }
    });
  }
  $('zoom-in').addEventListener('click', () => setView(quorlenPlot.zoomed(view, 0.5, 0.5)));
  $('zoom-out').addEventListener('click', () => setView(quorlenPlot.zoomed(view, 2, 0.5)));
  $('pan-left').addEventListener('click', () => setView(quorlenPlot.moved(view, -0.25)));
  $('pan-right').addEventListener('click', () => setView(quorlenPlot.moved(view, 0.25)));
  $('zoom-reset').addEventListener('click', () => setView({ from: 0, to: 1 }));

  window.addEventListener('resize', redraw);
  window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', redraw);
  redraw();
})();
