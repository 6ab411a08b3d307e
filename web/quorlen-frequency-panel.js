// The spectrum of the span shown (or of the whole export), computed by a job, drawn with
// its strongest peaks and the harmonics of the frequency given, with the levels under the
// pointer, and the total harmonic distortion of each channel. The frequency is the one
// quorlen read from the field, as the report line and the WAV file carry it.
import { gForm, timeText, timeUnit } from './quorlen-numbers.js';
import { shownRecords } from './quorlen-plot.js';
import { drawSpectrum, frequencyText, spectrumBinAt } from './quorlen-plot-frequencies.js';
import { harmonics, periodsForDistortion, strongestPeaks, toneLevel, totalHarmonicDistortion }
  from './quorlen-harmonics.js';
import { $, colours, jobs, measuring, shownState } from './quorlen-state.js';

const frequencyRead = $('frequency-read');
const spectrumCanvas = $('spectrum');
const spectrumReadout = $('spectrum-readout');
const thdList = $('thd');
// The longest block of the spectrum: the span shown is cut into blocks of up to this many
// records.
const longestBlock = 8192;
let spectrumGeneration = 0;
let spectrumTimer = 0;

// The frequency given, as quorlen read it: a number above 0, or null.
function frequencyGiven() {
  const value = shownState.frequencyValue;
  return value > 0 && Number.isFinite(value) ? value : null;
}

// Says how quorlen read the frequency field.
export function showFrequencyRead() {
  const value = shownState.frequencyValue;
  frequencyRead.textContent = value === null ? '' : `quorlen reads ${gForm(value)} Hz`;
}

// Where the check names aliases: the band above the audible one that a band-limited export
// leaves empty (from 0.4535 of the rate, 20 kHz at 44.1 kHz, to half of it), where the
// harmonics folded back show.
function aliasBand() {
  const rate = shownState.checked && shownState.checked.aliasRate;
  return rate > 0 ? { from: 0.4535 * rate, to: rate / 2, label: 'aliases' } : null;
}

export function drawSpectrumNow(palette = colours()) {
  const spectrum = shownState.spectrum;
  const frequency = frequencyGiven();
  if (!spectrum) {
    // A file whose work has ended without a WAV file gets no spectrum at all.
    const none = shownState.file && !shownState.wavBlob &&
                 !['working', 'simulating'].includes(document.body.dataset.state);
    drawSpectrum(spectrumCanvas, [], 0, [], palette, null,
                 none ? 'spectrum: none, as no WAV file was made' : undefined);
    spectrumCanvas.dataset.drawn = 'no';
    return;
  }
  const binWidth = shownState.time.rate / spectrum.size;
  const labelled = spectrumCanvas.clientWidth < 500 ? 2 : 3;  // peaks labelled a channel
  const marks = frequency
                    ? harmonics(frequency, binWidth, spectrum.left.length)
                          .map(({ order, hertz }) => ({ hertz, label: order === 1 ? 'f' : `${order}f` }))
                    : [];
  const peaksOf = (power) => strongestPeaks(power, labelled)
                                 .map((peak) => ({ ...peak, level: toneLevel(power, peak.at) }));
  const left = peaksOf(spectrum.left);
  const right = peaksOf(spectrum.right);
  drawSpectrum(spectrumCanvas, [
    { power: spectrum.left, name: 'left', colour: palette.left, peaks: left },
    { power: spectrum.right, name: 'right', colour: palette.right, peaks: right },
  ], binWidth, marks, palette, aliasBand());
  spectrumCanvas.dataset.drawn = 'yes';
  spectrumCanvas.dataset.peakLeft = left[0] ? String(left[0].bin * binWidth) : '';
  spectrumCanvas.dataset.peakRight = right[0] ? String(right[0].bin * binWidth) : '';
  spectrumCanvas.dataset.levelLeft = left[0] ? String(left[0].level) : '';
  spectrumCanvas.dataset.binWidth = String(binWidth);
  spectrumCanvas.dataset.records = String(spectrum.records);
}

// Why the spectrum of the span shown gives no THD of `frequency`, or '' where it can.
function noDistortionBecause(spectrum, frequency) {
  const rate = shownState.time.rate;
  const binWidth = rate / spectrum.size;
  if (harmonics(frequency, binWidth, spectrum.left.length).length < 2) {
    return `its second harmonic, ${frequencyText(2 * frequency)}, lies above the spectrum, ` +
           `which ends at ${frequencyText(rate / 2)}`;
  }
  const needed = (periodsForDistortion * rate) / frequency;
  if (spectrum.size >= needed) return '';
  let block = 16;
  while (block < needed) block *= 2;
  if (block > longestBlock) {
    return `the spectrum's blocks of ${longestBlock} records hold fewer than ` +
           `${periodsForDistortion} of its periods`;
  }
  const span = block / rate;
  return `the span shown holds ${spectrum.records} records: its harmonics lie apart in a block ` +
         `of ${periodsForDistortion} periods, ${block} records, so zoom out to a span of at ` +
         `least ${timeText(span, timeUnit(span), span / 100)}`;
}

export function showThd() {
  thdList.textContent = '';
  const spectrum = shownState.spectrum;
  if (!spectrum) return;
  const say = (words, side) => {
    const item = document.createElement('li');
    item.textContent = words;
    if (side) item.dataset.side = side;
    thdList.appendChild(item);
    return item;
  };
  const value = shownState.frequencyValue;
  if (value === null) {
    say('Give the frequency to see its harmonics and the total harmonic distortion.');
    return;
  }
  const frequency = frequencyGiven();
  if (!frequency) {
    say(`No THD: quorlen reads the frequency as ${gForm(value)} Hz, which has no harmonics.`);
    return;
  }
  const why = noDistortionBecause(spectrum, frequency);
  if (why) {
    say(`No THD of ${frequencyText(frequency)}: ${why}.`).dataset.needs = 'span';
    return;
  }
  const binWidth = shownState.time.rate / spectrum.size;
  const over = spectrum.whole ? '' : ', over the span shown';
  for (const side of ['left', 'right']) {
    const thd = totalHarmonicDistortion(spectrum[side], binWidth, frequency);
    if (thd === null || thd.missing) {
      say(`${side}: no THD: ${frequencyText(frequency)} is not a tone of this channel`, side);
      continue;
    }
    const item = say(`${side}: THD ${gForm(thd.percent, 3)} % (${thd.db.toFixed(1)} dB), ` +
                     `harmonics 2 to ${thd.highest} of ${frequencyText(frequency)}${over}`, side);
    item.dataset.db = String(thd.db);
    item.dataset.percent = String(thd.percent);
  }
}

// Computes the spectrum in a worker, then draws it.
export async function computeSpectrum() {
  const { wavBlob, layout, view, time } = shownState;
  if (!wavBlob || !layout || layout.frames < 16 || !(time.rate > 0)) return;
  const which = ++spectrumGeneration;
  const { first, last } = shownRecords(view, layout.frames);
  let size = longestBlock;
  while (size > 16 && size > last - first) size /= 2;
  const wavFile = new File([wavBlob], 'spectrum.wav');
  const began = performance.now();
  try {
    const spectrum = await jobs.runner.run('spectrum', wavFile, [layout.dataOffset, first, last, size]);
    if (which !== spectrumGeneration) return;
    if (measuring) document.body.dataset.spectrumAfter = String(performance.now() - began);
    shownState.spectrum = spectrum.blocks > 0
                              ? { ...spectrum, records: last - first, whole: first === 0 && last === layout.frames }
                              : null;
  } catch (error) {
    if (which !== spectrumGeneration) return;
    shownState.spectrum = null;
    thdList.textContent = `The spectrum could not be computed: ${error.message}`;
    return;
  }
  drawSpectrumNow();
  showThd();
}

// The spectrum of a new view, once the view has stopped changing.
export function scheduleSpectrum() {
  clearTimeout(spectrumTimer);
  if (document.body.dataset.state !== 'done') return;
  spectrumTimer = setTimeout(computeSpectrum, 250);
}

export function clearThd() {
  thdList.textContent = '';
  frequencyRead.textContent = '';
}

// The frequency and both channels' levels under the pointer.
function readoutAt(event) {
  const spectrum = shownState.spectrum;
  const binWidth = spectrum ? shownState.time.rate / spectrum.size : 0;
  const bin = spectrum ? spectrumBinAt(spectrumCanvas, binWidth, spectrum.left.length, event.offsetX) : -1;
  if (bin < 0) {
    spectrumReadout.hidden = true;
    return;
  }
  const level = (power) => `${(10 * Math.log10(Math.max(power[bin], 1e-30))).toFixed(1)} dBFS`;
  spectrumReadout.textContent = `${frequencyText(bin * binWidth, binWidth)} · left ` +
                                `${level(spectrum.left)} · right ${level(spectrum.right)}`;
  spectrumReadout.hidden = false;
  const width = spectrumCanvas.getBoundingClientRect().width;
  spectrumReadout.style.left = `${Math.min(width - spectrumReadout.offsetWidth,
                                           Math.max(0, event.offsetX - spectrumReadout.offsetWidth / 2))}px`;
  spectrumReadout.style.top = `${event.offsetY + 18}px`;
}

export function wireSpectrum() {
  spectrumCanvas.addEventListener('pointermove', readoutAt);
  spectrumCanvas.addEventListener('pointerleave', () => (spectrumReadout.hidden = true));
}
