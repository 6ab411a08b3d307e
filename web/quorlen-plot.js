// Plots of long series on a canvas, with a time axis and value axes. Each pixel column
// shows the least and the greatest value of the records under it, taken from a ladder of
// block minima and maxima, so that ten million records draw as quickly as a thousand; the
// columns are joined, and where records are sparse the trace is a polyline with each
// record marked. A view is the part of the records shown, as fractions [from, to) of the
// whole, shared by the plots.
import { axisText, ticks, timeText, timeUnit } from './quorlen-numbers.js';

const firstBlock = 64;  // records per block at the ladder's lowest rung
const rungFactor = 8;   // each rung's blocks hold this many of the rung below

// The series `values[offset + k * stride]` for k below `length`, with its ladder of the
// finite values' minima and maxima, and the counts of infinities and NaNs it holds.
export function makeSeries(values, offset, stride, length) {
  const rungs = [];
  let blockLength = firstBlock;
  const count = Math.ceil(length / firstBlock);
  let lows = new Float32Array(count).fill(Infinity);
  let highs = new Float32Array(count).fill(-Infinity);
  let infinities = 0;
  let nans = 0;
  for (let k = 0; k < length; ++k) {
    const value = values[offset + k * stride];
    const block = (k / firstBlock) | 0;
    if (value - value !== 0) {  // not finite
      if (Number.isNaN(value)) ++nans;
      else ++infinities;
      continue;
    }
    if (value < lows[block]) lows[block] = value;
    if (value > highs[block]) highs[block] = value;
  }
  rungs.push({ blockLength, lows, highs });
  while (lows.length > 1) {
    const next = Math.ceil(lows.length / rungFactor);
    const nextLows = new Float32Array(next).fill(Infinity);
    const nextHighs = new Float32Array(next).fill(-Infinity);
    for (let b = 0; b < lows.length; ++b) {
      const up = (b / rungFactor) | 0;
      if (lows[b] < nextLows[up]) nextLows[up] = lows[b];
      if (highs[b] > nextHighs[up]) nextHighs[up] = highs[b];
    }
    blockLength *= rungFactor;
    lows = nextLows;
    highs = nextHighs;
    rungs.push({ blockLength, lows, highs });
  }
  return { values, offset, stride, length, rungs, infinities, nans };
}

export function valueAt(series, k) {
  return series.values[series.offset + k * series.stride];
}

// Least and greatest finite value of records [first, last) of the series.
function extent(series, first, last) {
  let low = Infinity;
  let high = -Infinity;
  let k = first;
  while (k < last) {
    // The coarsest rung whose block starts at k and ends within the range.
    let rung = null;
    for (let r = series.rungs.length - 1; r >= 0; --r) {
      const size = series.rungs[r].blockLength;
      if (k % size === 0 && k + size <= last) {
        rung = series.rungs[r];
        break;
      }
    }
    if (rung) {
      const block = k / rung.blockLength;
      if (rung.lows[block] < low) low = rung.lows[block];
      if (rung.highs[block] > high) high = rung.highs[block];
      k += rung.blockLength;
    } else {
      const value = valueAt(series, k);
      if (value - value === 0) {
        if (value < low) low = value;
        if (value > high) high = value;
      }
      ++k;
    }
  }
  return { low, high };
}

// The records [first, last) that a view shows of `length` records.
export function shownRecords(view, length) {
  const first = Math.min(Math.max(0, length - 1), Math.floor(view.from * length));
  const last = Math.max(first + 1, Math.min(length, Math.ceil(view.to * length)));
  return { first, last };
}

// The part of a canvas given to the traces, in device pixels, with room for the labels.
export function frame(canvas, ratio) {
  const narrow = canvas.clientWidth < 500;
  const left = Math.round((narrow ? 44 : 56) * ratio);
  const bottom = Math.round(20 * ratio);
  return { left, right: canvas.width - Math.round(8 * ratio), top: 0, bottom: canvas.height - bottom };
}

export function prepare(canvas) {
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const context = canvas.getContext('2d');
  context.clearRect(0, 0, width, height);
  context.font = `${Math.round(11 * ratio)}px system-ui, sans-serif`;
  context.textBaseline = 'alphabetic';
  return { context, ratio, width, height };
}

export function text(context, words, x, y, align, colour) {
  context.fillStyle = colour;
  context.textAlign = align;
  context.fillText(words, x, y);
}

// Draws records [first, last) of the series into the box, scaled to [low, high].
function trace(context, series, first, last, box, low, high, colour, ratio) {
  const width = box.right - box.left;
  const height = box.bottom - box.top;
  const span = high - low || 1;
  const y = (value) => {
    const clamped = Math.max(low - span, Math.min(high + span, value));
    return box.bottom - ((clamped - low) / span) * height;
  };
  context.strokeStyle = colour;
  context.fillStyle = colour;
  context.lineWidth = Math.max(1, ratio);
  const perPixel = (last - first) / width;
  if (perPixel <= 1) {
    // Sparse: a polyline through the records (one beyond each edge, so that it reaches the
    // edges), each record marked where there is room.
    const x = (k) => box.left + ((k - first + 0.5) / (last - first)) * width;
    const from = Math.max(0, first - 1);
    const to = Math.min(series.length, last + 1);
    context.save();
    context.beginPath();
    context.rect(box.left, box.top, width, height);
    context.clip();
    context.beginPath();
    let drawing = false;
    for (let k = from; k < to; ++k) {
      const value = valueAt(series, k);
      if (Number.isNaN(value)) {
        drawing = false;
        continue;
      }
      if (drawing) context.lineTo(x(k), y(value));
      else context.moveTo(x(k), y(value));
      drawing = true;
    }
    context.stroke();
    if (perPixel <= 0.2) {
      const size = 3 * ratio;
      for (let k = from; k < to; ++k) {
        const value = valueAt(series, k);
        if (!Number.isNaN(value)) context.fillRect(x(k) - size / 2, y(value) - size / 2, size, size);
      }
    }
    context.restore();
    return;
  }
  // Dense: the min-max envelope, each column filled from the least to the greatest value of
  // its records and of its neighbours' records. A column that holds half a period of a tone
  // would hold only its upper or its lower half, and a steady tone would draw as a moire of
  // diamonds; with its neighbours it holds a period and a half, so a steady tone draws as a
  // steady band, and the trace stays connected from column to column.
  const lows = new Float64Array(width).fill(Infinity);
  const highs = new Float64Array(width).fill(-Infinity);
  for (let column = 0; column < width; ++column) {
    const from = first + Math.floor(column * perPixel);
    const to = Math.min(series.length, first + Math.floor((column + 1) * perPixel));
    if (to <= from) continue;
    const { low: least, high: most } = extent(series, from, to);
    lows[column] = least;
    highs[column] = most;
  }
  for (let column = 0; column < width; ++column) {
    if (!(lows[column] <= highs[column])) continue;
    let least = lows[column];
    let most = highs[column];
    for (const next of [column - 1, column + 1]) {
      if (next < 0 || next >= width || !(lows[next] <= highs[next])) continue;
      least = Math.min(least, lows[next]);
      most = Math.max(most, highs[next]);
    }
    // Whole pixels, so that the joins are not lost to smoothing.
    const yTop = Math.floor(y(most));
    const yBottom = Math.ceil(y(least));
    context.fillRect(box.left + column, yTop, 1, Math.max(1, yBottom - yTop));
  }
}

// The scale of a lane: the finite values shown, with a margin; or a given symmetric band.
function laneScale(series, first, last, least) {
  let { low, high } = extent(series, first, last);
  if (!(low <= high)) {
    low = -1;
    high = 1;
  }
  if (least) {
    const reach = Math.max(Math.abs(low), Math.abs(high), least);
    return { low: -reach * 1.1, high: reach * 1.1 };
  }
  if (low === high) {
    const around = Math.abs(low) || 1;
    return { low: low - around * 0.1, high: high + around * 0.1 };
  }
  const margin = (high - low) * 0.05;
  return { low: low - margin, high: high + margin };
}

// Draws lanes [{series, name, colour, unit, band?, note?}] one above the other over a time
// axis (record k at `start + k / rate` seconds), each scaled to what it shows. `band`
// shades ±band around 0 (the lane is then symmetric); `note` is said in the lane's corner.
export function drawLanes(canvas, lanes, view, time, colours) {
  const { context, ratio } = prepare(canvas);
  const box = frame(canvas, ratio);
  const length = lanes.reduce((most, lane) => Math.max(most, lane.series ? lane.series.length : 0), 0);
  const gap = 6 * ratio;
  const laneHeight = (box.bottom - box.top - gap * (lanes.length - 1)) / Math.max(1, lanes.length);
  context.strokeStyle = colours.grid;
  context.lineWidth = 1;
  if (length === 0) {
    lanes.forEach((lane, index) => {
      const top = box.top + index * (laneHeight + gap);
      text(context, `${lane.name}: no records`, (box.left + box.right) / 2, top + laneHeight / 2,
           'center', colours.text);
    });
    return;
  }
  const { first, last } = shownRecords(view, length);
  // The time axis, under the lanes.
  const startTime = time.start + first / time.rate;
  const endTime = time.start + last / time.rate;
  const timeTicks = Number.isFinite(startTime) && Number.isFinite(endTime) && endTime > startTime
                        ? ticks(startTime, endTime, Math.max(2, Math.floor(canvas.clientWidth / 110)))
                        : { step: 0, values: [] };
  // The unit of the times themselves, so that 0.2399 s reads 239.90 ms, not 239900 µs.
  const unit = timeUnit(Math.max(Math.abs(startTime), Math.abs(endTime)) || 1);
  const xOf = (seconds) => box.left + ((seconds - startTime) / (endTime - startTime)) * (box.right - box.left);
  // The labels drawn, in CSS pixels, for those who look at the plot without seeing it.
  const labels = [];
  for (const t of timeTicks.values) {
    const x = Math.round(xOf(t)) + 0.5;
    context.beginPath();
    context.moveTo(x, box.top);
    context.lineTo(x, box.bottom + 3 * ratio);
    context.stroke();
    const words = timeText(t, unit, timeTicks.step);
    const width = context.measureText(words).width;
    // The last label kept within the canvas.
    const centre = Math.min(x, canvas.width - width / 2 - 2 * ratio);
    text(context, words, centre, canvas.height - 5 * ratio, 'center', colours.text);
    labels.push({ words, left: (centre - width / 2) / ratio, right: (centre + width / 2) / ratio });
  }
  canvas.dataset.timeTicks = JSON.stringify(labels);
  if (timeTicks.values.length === 0) {
    text(context, `records ${first + 1} to ${last}`, box.right, canvas.height - 5 * ratio, 'right',
         colours.text);
  }
  lanes.forEach((lane, index) => {
    const top = box.top + index * (laneHeight + gap);
    const laneBox = { left: box.left, right: box.right, top: top + 4 * ratio,
                      bottom: top + laneHeight - 2 * ratio };
    const series = lane.series;
    context.strokeStyle = colours.grid;
    context.strokeRect(box.left + 0.5, top + 0.5, box.right - box.left - 1, laneHeight - 1);
    if (!series || series.length === 0) {
      text(context, `${lane.name}: not yet read`, (box.left + box.right) / 2, top + laneHeight / 2,
           'center', colours.text);
      return;
    }
    const { low, high } = laneScale(series, first, Math.min(last, series.length), lane.band);
    const yOf = (value) => laneBox.bottom - ((value - low) / (high - low)) * (laneBox.bottom - laneBox.top);
    if (lane.band) {
      context.fillStyle = colours.band;
      const yTop = yOf(lane.band);
      context.fillRect(box.left, yTop, box.right - box.left, yOf(-lane.band) - yTop);
    }
    const valueTicks = ticks(low, high, Math.max(2, Math.floor(laneHeight / ratio / 28)));
    context.strokeStyle = colours.grid;
    for (const v of valueTicks.values) {
      const y = Math.round(yOf(v)) + 0.5;
      context.beginPath();
      context.moveTo(box.left - 3 * ratio, y);
      context.lineTo(box.right, y);
      context.stroke();
      text(context, axisText(v, valueTicks.step), box.left - 5 * ratio, y + 4 * ratio, 'right',
           colours.text);
    }
    trace(context, series, first, Math.min(last, series.length), laneBox, low, high, lane.colour,
          ratio);
    const note = [lane.name + (lane.unit ? ` (${lane.unit.trim()})` : '')];
    if (series.infinities > 0) note.push(`holds inf (${series.infinities})`);
    if (series.nans > 0) note.push(`holds nan (${series.nans})`);
    if (lane.note) note.push(lane.note);
    let words = note.join(' · ');
    canvas.dataset.note = words;
    if (lane.shortNote && context.measureText(words).width > box.right - box.left - 12 * ratio) {
      words = [...note.slice(0, -1), lane.shortNote].join(' · ');
    }
    context.fillStyle = colours.panel;
    const measured = context.measureText(words).width;
    context.fillRect(box.left + 3 * ratio, top + 2 * ratio, measured + 6 * ratio, 15 * ratio);
    text(context, words, box.left + 6 * ratio, top + 13 * ratio, 'left', colours.text);
  });
}

// The record under the horizontal position `x` (CSS pixels) of a lane plot, or -1.
export function recordAt(canvas, view, length, x) {
  const ratio = window.devicePixelRatio || 1;
  const box = frame(canvas, ratio);
  const fraction = (x * ratio - box.left) / (box.right - box.left);
  if (length === 0 || fraction < 0 || fraction > 1) return -1;
  const { first, last } = shownRecords(view, length);
  return Math.min(length - 1, first + Math.floor(fraction * (last - first)));
}

// The view fraction at horizontal position `x` (CSS pixels) of a lane plot.
export function viewAt(canvas, view, x) {
  const ratio = window.devicePixelRatio || 1;
  const box = frame(canvas, ratio);
  const fraction = Math.max(0, Math.min(1, (x * ratio - box.left) / (box.right - box.left)));
  return view.from + fraction * (view.to - view.from);
}

// Shades the dragged span [a, b) (CSS pixels) over a drawn plot.
export function shadeSpan(canvas, a, b, colour) {
  const ratio = window.devicePixelRatio || 1;
  const context = canvas.getContext('2d');
  context.fillStyle = colour;
  context.fillRect(Math.min(a, b) * ratio, 0, Math.abs(b - a) * ratio, canvas.height);
}

// The view after zooming by `factor` (below 1: in) around the fraction `at` of the shown
// part, or after moving by `shift` of the shown width.
export function zoomed(view, factor, at) {
  const width = view.to - view.from;
  const centre = view.from + at * width;
  const next = Math.min(1, Math.max(1e-9, width * factor));
  let from = centre - at * next;
  from = Math.max(0, Math.min(1 - next, from));
  return { from, to: from + next };
}

export function moved(view, shift) {
  const width = view.to - view.from;
  const from = Math.max(0, Math.min(1 - width, view.from + shift * width));
  return { from, to: from + width };
}

// The horizontal position (CSS pixels) of record `k` (a fraction of a record where it lies
// between two) on a lane plot, or null where the view does not show it.
export function recordX(canvas, view, length, k) {
  const ratio = window.devicePixelRatio || 1;
  const box = frame(canvas, ratio);
  if (length === 0) return null;
  const { first, last } = shownRecords(view, length);
  const fraction = (k + 0.5 - first) / (last - first);
  if (!(fraction >= 0 && fraction <= 1)) return null;
  return (box.left + fraction * (box.right - box.left)) / ratio;
}
