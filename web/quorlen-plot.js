// Plots of long series on a canvas. Each pixel column shows the least and the greatest value
// of the records under it, taken from a ladder of block minima and maxima, so that ten
// million records draw as quickly as a thousand. A view is the part of the records shown,
// as fractions [from, to) of the whole, shared by the plots.
'use strict';

const quorlenPlot = (() => {
  const firstBlock = 64;  // records per block at the ladder's lowest rung
  const rungFactor = 8;   // each rung's blocks hold this many of the rung below

  // The series `values[offset + k * stride]` for k below `length`, with its ladder. NaN
  // values are left out of the minima and maxima.
  function makeSeries(values, offset, stride, length) {
    const rungs = [];
    let blockLength = firstBlock;
    let lows = null;
    let highs = null;
    {
      const count = Math.ceil(length / firstBlock);
      lows = new Float32Array(count).fill(Infinity);
      highs = new Float32Array(count).fill(-Infinity);
      for (let k = 0; k < length; ++k) {
        const value = values[offset + k * stride];
        const block = (k / firstBlock) | 0;
        if (value < lows[block]) lows[block] = value;
        if (value > highs[block]) highs[block] = value;
      }
      rungs.push({ blockLength, lows, highs });
    }
    while (lows.length > 1) {
      const count = Math.ceil(lows.length / rungFactor);
      const nextLows = new Float32Array(count).fill(Infinity);
      const nextHighs = new Float32Array(count).fill(-Infinity);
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
    return { values, offset, stride, length, rungs };
  }

  // Least and greatest value of records [first, last) of the series.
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
        const value = series.values[series.offset + k * series.stride];
        if (value < low) low = value;
        if (value > high) high = value;
        ++k;
      }
    }
    return { low, high };
  }

  function clampToFinite(value) {
    return Math.max(-3.4e38, Math.min(3.4e38, value));
  }

  // Draws the series into the lane [top, top + height) of the canvas for the records of
  // `view`; the lane's scale is [low, high].
  function drawLane(context, series, view, top, height, low, high, colour) {
    const width = context.canvas.width;
    const first = Math.floor(view.from * series.length);
    const last = Math.max(first + 1, Math.ceil(view.to * series.length));
    const span = high - low || 1;
    const y = (value) => top + height - ((clampToFinite(value) - low) / span) * height;
    context.strokeStyle = colour;
    context.fillStyle = colour;
    context.lineWidth = 1;
    const perPixel = (last - first) / width;
    context.beginPath();
    if (perPixel <= 1) {
      for (let k = first; k < Math.min(last + 1, series.length); ++k) {
        const x = ((k - first) / (last - first)) * width;
        const value = series.values[series.offset + k * series.stride];
        if (Number.isNaN(value)) continue;
        if (k === first) context.moveTo(x, y(value));
        else context.lineTo(x, y(value));
      }
      context.stroke();
      return;
    }
    for (let x = 0; x < width; ++x) {
      const from = first + Math.floor(x * perPixel);
      const to = Math.min(series.length, first + Math.floor((x + 1) * perPixel));
      if (to <= from) continue;
      const { low: least, high: most } = extent(series, from, to);
      if (least > most) continue;
      const yTop = y(most);
      const yBottom = y(least);
      context.fillRect(x, yTop, 1, Math.max(1, yBottom - yTop));
    }
  }

  function label(context, text, x, y, align, colour) {
    context.fillStyle = colour;
    context.textAlign = align;
    context.fillText(text, x, y);
  }

  function figure(value) {
    if (!Number.isFinite(value)) return String(value);
    return Math.abs(value) >= 1e4 || (Math.abs(value) < 1e-3 && value !== 0) ?
               value.toExponential(2) :
               String(Number(value.toPrecision(4)));
  }

  // Draws lanes [{series, name, colour, unit}] one above the other, each scaled to what
  // it shows; `colours` has the text and grid colours.
  function draw(canvas, lanes, view, colours) {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    const context = canvas.getContext('2d');
    context.clearRect(0, 0, width, height);
    context.font = `${Math.round(12 * ratio)}px sans-serif`;
    const laneHeight = height / Math.max(1, lanes.length);
    lanes.forEach((lane, index) => {
      const top = index * laneHeight;
      const pad = 14 * ratio;
      const series = lane.series;
      if (!series || series.length === 0) {
        label(context, `${lane.name}: no records`, width / 2, top + laneHeight / 2, 'center',
              colours.text);
        return;
      }
      const first = Math.floor(view.from * series.length);
      const last = Math.max(first + 1, Math.min(series.length, Math.ceil(view.to * series.length)));
      let { low, high } = extent(series, first, last);
      if (!(low <= high)) {
        low = -1;
        high = 1;
      }
      low = clampToFinite(low);
      high = clampToFinite(high);
      if (low === high) {
        low -= 1;
        high += 1;
      }
      context.strokeStyle = colours.grid;
      context.beginPath();
      context.moveTo(0, top + laneHeight - 0.5);
      context.lineTo(width, top + laneHeight - 0.5);
      context.stroke();
      drawLane(context, series, view, top + pad, laneHeight - 2 * pad, low, high, lane.colour);
      label(context, `${lane.name}  ${figure(high)}${lane.unit}`, 4 * ratio, top + pad - 2 * ratio,
            'left', colours.text);
      label(context, `${figure(low)}${lane.unit}`, 4 * ratio, top + laneHeight - 3 * ratio, 'left',
            colours.text);
      label(context, `records ${first + 1} to ${last}`, width - 4 * ratio, top + pad - 2 * ratio,
            'right', colours.text);
    });
  }

  // The view after zooming by `factor` (below 1: in) around the fraction `at` of the shown
  // part, or after moving by `shift` of the shown width.
  function zoomed(view, factor, at) {
    const width = view.to - view.from;
    const centre = view.from + at * width;
    const next = Math.min(1, Math.max(1e-9, width * factor));
    let from = centre - at * next;
    from = Math.max(0, Math.min(1 - next, from));
    return { from, to: from + next };
  }

  function moved(view, shift) {
    const width = view.to - view.from;
    const from = Math.max(0, Math.min(1 - width, view.from + shift * width));
    return { from, to: from + width };
  }

  return { makeSeries, draw, zoomed, moved, extent };
})();
