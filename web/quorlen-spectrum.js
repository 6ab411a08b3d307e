// The spectrum of the span shown (or of the whole export), computed by a job, drawn with
// its strongest peaks and the harmonics of the frequency given, and the total harmonic
// distortion of each channel.
import { gForm } from './quorlen-numbers.js';
import { drawSpectrum, frequencyText, shownRecords } from './quorlen-plot.js';
import { harmonics, strongestPeaks, totalHarmonicDistortion } from './quorlen-harmonics.js';
import { $, colours, jobs, measuring, shownState } from './quorlen-state.js';

const frequencyInput = $('frequency');
const spectrumCanvas = $('spectrum');
const thdList = $('thd');
let spectrumGeneration = 0;
let spectrumTimer = 0;

export function drawSpectrumNow(palette = colours()) {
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

export function showThd() {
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

// Computes the spectrum in a worker, then draws it.
export async function computeSpectrum() {
  const { wavBlob, layout, view, time } = shownState;
  if (!wavBlob || !layout || layout.frames < 16 || !(time.rate > 0)) return;
  const which = ++spectrumGeneration;
  const { first, last } = shownRecords(view, layout.frames);
  let size = 8192;
  while (size > 16 && size > last - first) size /= 2;
  const wavFile = new File([wavBlob], 'spectrum.wav');
  const began = performance.now();
  try {
    const spectrum = await jobs.runner.run('spectrum', wavFile, [layout.dataOffset, first, last, size]);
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

// The spectrum of a new view, once the view has stopped changing.
export function scheduleSpectrum() {
  clearTimeout(spectrumTimer);
  if (document.body.dataset.state !== 'done') return;
  spectrumTimer = setTimeout(computeSpectrum, 250);
}

export function clearThd() {
  thdList.textContent = '';
}
