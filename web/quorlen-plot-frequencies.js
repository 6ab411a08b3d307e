// The spectrum plot: power spectra in dBFS against a logarithmic frequency axis, their
// labelled peaks and marks, and frequencies written to the digits the bins give. The frame,
// the canvas's scale and the text are those of the lane plots (quorlen-plot.js).
import { gForm, ticks } from './quorlen-numbers.js';
import { frame, prepare, text } from './quorlen-plot.js';

// A frequency in Hz or kHz; with `resolution` (in Hz), to the digits it gives and no more.
export function frequencyText(hertz, resolution = 0) {
  if (!(resolution > 0) || !Number.isFinite(hertz)) {
    if (hertz >= 1000) return `${gForm(hertz / 1000, 4)} kHz`;
    return `${gForm(hertz, 4)} Hz`;
  }
  const step = 10 ** Math.floor(Math.log10(resolution));
  const rounded = Math.round(hertz / step) * step;
  const [factor, unit] = rounded >= 1000 ? [1000, 'kHz'] : [1, 'Hz'];
  const decimals = Math.max(0, -Math.floor(Math.log10(step / factor) + 1e-9));
  return `${(rounded / factor).toFixed(decimals)} ${unit}`;
}

// Where on the spectrum's logarithmic axis a frequency lies, and back.
function spectrumAxis(canvas, binWidth, bins) {
  const ratio = window.devicePixelRatio || 1;
  const box = frame(canvas, ratio);
  const logLow = Math.log10(binWidth);
  const logHigh = Math.log10(binWidth * (bins - 1));
  return {
    box,
    ratio,
    xOf: (hertz) => box.left + ((Math.log10(hertz) - logLow) / (logHigh - logLow)) * (box.right - box.left),
    hertzAt: (x) => 10 ** (logLow + ((x - box.left) / (box.right - box.left)) * (logHigh - logLow)),
  };
}

// The bin under the horizontal position `x` (CSS pixels) of a spectrum, or -1.
export function spectrumBinAt(canvas, binWidth, bins, x) {
  if (!(binWidth > 0) || bins < 3) return -1;
  const axis = spectrumAxis(canvas, binWidth, bins);
  const at = x * axis.ratio;
  if (at < axis.box.left || at > axis.box.right) return -1;
  return Math.max(1, Math.min(bins - 1, Math.round(axis.hertzAt(at) / binWidth)));
}

// Draws power spectra (dBFS against a logarithmic frequency axis): `spectra` is
// [{power, name, colour, peaks: [{bin, at, level}]}] over bins of `binWidth` Hz, each peak
// labelled with its frequency to the digits the bins give and its level; `marks` are
// [{hertz, label}] drawn as thin lines (the harmonics of the frequency given). No label is
// drawn over another: the boxes of those drawn are kept in the canvas's data-labels.
// `band`, where given ({from, to, label} in Hz), is shaded under the traces with its label.
// With no spectra it says `empty` instead.
export function drawSpectrum(canvas, spectra, binWidth, marks, colours, band = null,
                             empty = 'spectrum: not yet computed') {
  const { context, ratio } = prepare(canvas);
  if (spectra.length === 0 || !(binWidth > 0)) {
    text(context, empty, canvas.width / 2, canvas.height / 2, 'center', colours.text);
    canvas.dataset.labels = '[]';
    canvas.dataset.empty = empty;
    return;
  }
  delete canvas.dataset.empty;
  const bins = spectra[0].power.length;
  const { box, xOf } = spectrumAxis(canvas, binWidth, bins);
  const lowest = binWidth;
  const highest = binWidth * (bins - 1);
  const level = (power) => 10 * Math.log10(Math.max(power, 1e-30));
  let top = -Infinity;
  for (const { power } of spectra) for (let k = 1; k < bins; ++k) top = Math.max(top, level(power[k]));
  const high = Math.max(0, Math.ceil(top / 10) * 10);
  const low = Math.max(high - 160, -300);
  const yOf = (db) => box.bottom - ((Math.max(low, db) - low) / (high - low)) * (box.bottom - box.top - 14 * ratio);
  // The labels drawn, in device pixels: a new one only where it meets none of them.
  const placed = [];
  const meets = (l, t, r, b) => placed.some((p) => l < p.r && r > p.l && t < p.b && b > p.t);
  const label = (words, x, y, align, colour) => {
    const width = context.measureText(words).width;
    const l = align === 'center' ? x - width / 2 : align === 'right' ? x - width : x;
    const t = y - 10 * ratio;
    const b = y + 2 * ratio;
    if (l < 0 || l + width > canvas.width || meets(l, t, l + width, b)) return false;
    placed.push({ l, t, r: l + width, b, words });
    text(context, words, x, y, align, colour);
    return true;
  };
  canvas.dataset.band = '';
  if (band && band.from < highest) {
    const from = xOf(Math.max(lowest, band.from));
    const to = xOf(Math.min(highest, band.to));
    context.fillStyle = colours.band;
    context.fillRect(from, box.top, Math.max(1, to - from), box.bottom - box.top);
    label(band.label, from - 2 * ratio, box.top + 25 * ratio, 'right', colours.text);
    canvas.dataset.band = JSON.stringify([band.from, band.to]);
  }
  context.strokeStyle = colours.grid;
  context.lineWidth = 1;
  context.strokeRect(box.left + 0.5, box.top + 0.5, box.right - box.left - 1, box.bottom - box.top - 1);
  // Decades and their 2 and 5, labelled where there is room.
  for (let decade = 10 ** Math.floor(Math.log10(lowest)); decade <= highest; decade *= 10) {
    for (const m of [1, 2, 5]) {
      const hertz = decade * m;
      if (hertz < lowest || hertz > highest) continue;
      const x = Math.round(xOf(hertz)) + 0.5;
      context.beginPath();
      context.moveTo(x, box.top);
      context.lineTo(x, box.bottom + 3 * ratio);
      context.stroke();
      if (m === 1 || canvas.clientWidth > 700) {
        label(frequencyText(hertz), x, canvas.height - 5 * ratio, 'center', colours.text);
      }
    }
  }
  const dbTicks = ticks(low, high, Math.max(3, Math.floor(canvas.clientHeight / 40)));
  label('dBFS', box.left - 5 * ratio, box.top + 12 * ratio, 'right', colours.text);
  for (const db of dbTicks.values) {
    const y = Math.round(yOf(db)) + 0.5;
    context.beginPath();
    context.moveTo(box.left - 3 * ratio, y);
    context.lineTo(box.right, y);
    context.stroke();
    label(`${db.toFixed(0)}`, box.left - 5 * ratio, y + 4 * ratio, 'right', colours.text);
  }
  context.setLineDash([4 * ratio, 3 * ratio]);
  for (const mark of marks) {
    if (mark.hertz < lowest || mark.hertz > highest) continue;
    const x = Math.round(xOf(mark.hertz)) + 0.5;
    context.strokeStyle = colours.mark;
    context.beginPath();
    context.moveTo(x, box.top + 14 * ratio);
    context.lineTo(x, box.bottom);
    context.stroke();
    label(mark.label, x + 2 * ratio, box.top + 11 * ratio, 'left', colours.mark);
  }
  context.setLineDash([]);
  for (const spectrum of spectra) {
    context.strokeStyle = spectrum.colour;
    context.lineWidth = Math.max(1, ratio);
    context.beginPath();
    // Several bins a column: the column's greatest level.
    let column = -1;
    let most = -Infinity;
    const flush = () => {
      if (column >= 0) context.lineTo(column, yOf(most));
    };
    for (let k = 1; k < bins; ++k) {
      const x = Math.round(xOf(k * binWidth));
      if (x !== column) {
        flush();
        if (column < 0) context.moveTo(x, yOf(level(spectrum.power[k])));
        column = x;
        most = -Infinity;
      }
      most = Math.max(most, level(spectrum.power[k]));
    }
    flush();
    context.stroke();
  }
  // The strongest peaks, labelled with their frequency and level, beside the peak or a
  // line or two lower where that place is taken.
  for (const spectrum of spectra) {
    for (const peak of spectrum.peaks) {
      const x = xOf(peak.at * binWidth);
      const y = yOf(level(spectrum.power[peak.bin]));
      context.fillStyle = spectrum.colour;
      context.fillRect(x - 2 * ratio, y - 2 * ratio, 4 * ratio, 4 * ratio);
      const words = `${frequencyText(peak.at * binWidth, binWidth)} ${peak.level.toFixed(1)} dB`;
      const width = context.measureText(words).width;
      const onLeft = x + width + 8 * ratio > box.right;
      const at = onLeft ? x - 4 * ratio : x + 4 * ratio;
      for (let tries = 0, down = Math.max(box.top + 26 * ratio, y - 4 * ratio); tries < 3;
           ++tries, down += 13 * ratio) {
        if (label(words, at, down, onLeft ? 'right' : 'left', colours.text)) break;
      }
    }
  }
  canvas.dataset.labels = JSON.stringify(placed.map((p) => ({
    words: p.words, left: p.l / ratio, top: p.t / ratio, right: p.r / ratio, bottom: p.b / ratio })));
}
