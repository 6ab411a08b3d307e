// The plots of the page: both channels and the time steps over time, zoomed and moved
// together (a dragged span, the wheel, the buttons, the keys), with the values under the
// pointer; a click plays from there; the spectrum follows the span shown.
import { gForm, timeText, timeUnit } from './quorlen-numbers.js';
import { drawLanes, moved, recordAt, shadeSpan, valueAt, viewAt, zoomed } from './quorlen-plot.js';
import { placePlayheads, playFrom, playShownSpan, toggleLoop, togglePlaying } from './quorlen-player.js';
import { drawSpectrumNow, scheduleSpectrum } from './quorlen-frequency-panel.js';
import { $, colours, measuring, shownState } from './quorlen-state.js';

const signalCanvas = $('signal');
const stepsCanvas = $('steps');
const readout = $('readout');
let dragFrom = null;

// What the steps' lane says of them: uniform or not, against the band that the printed
// digits explain where the check tells one.
function stepsNote({ uniform, band }) {
  if (!(band > 0)) return uniform ? 'uniform: every step the same' : '';
  return uniform ? `uniform: within ±${gForm(band, 3)} ppm, what the printed digits explain`
                 : `band ±${gForm(band, 3)} ppm: what the printed digits explain`;
}

export function redraw() {
  const began = performance.now();
  const palette = colours();
  const { channels, steps, stepsInfo, view, time } = shownState;
  drawLanes(signalCanvas, [
    { series: channels && channels.left, name: 'left', colour: palette.left },
    { series: channels && channels.right, name: 'right', colour: palette.right },
  ], view, time, palette);
  drawLanes(stepsCanvas, [{
    series: steps, name: 'time step − mean step', unit: 'ppm', colour: palette.steps,
    band: stepsInfo && stepsInfo.band,
    note: stepsInfo && stepsNote(stepsInfo),
    shortNote: stepsInfo && (stepsInfo.uniform ? 'uniform'
                                               : stepsInfo.band > 0 ? `band ±${gForm(stepsInfo.band, 3)} ppm` : ''),
  }], view, time, palette);
  signalCanvas.dataset.drawn = channels ? 'yes' : 'no';
  stepsCanvas.dataset.drawn = steps ? 'yes' : 'no';
  stepsCanvas.dataset.uniform = stepsInfo && stepsInfo.uniform ? 'yes' : 'no';
  drawSpectrumNow(palette);
  placePlayheads();
  if (measuring) document.body.dataset.drawnIn = String(performance.now() - began);
}

export function setView(next) {
  shownState.view = next;
  redraw();
  scheduleSpectrum();
}

function readoutAt(canvas, event) {
  const { channels, steps, view, time } = shownState;
  const series = canvas === stepsCanvas ? steps : channels && channels.left;
  if (!series) {
    readout.hidden = true;
    return;
  }
  const k = recordAt(canvas, view, series.length, event.offsetX);
  if (k < 0) {
    readout.hidden = true;
    return;
  }
  // The time in the unit of the span shown, to the record.
  const seconds = time.start + k / time.rate;
  const shownSpan = (series.length * (view.to - view.from)) / time.rate;
  const where = Number.isFinite(seconds) ? timeText(seconds, timeUnit(shownSpan), 1 / time.rate) : '';
  const parts = [`record ${k + 1}`];
  if (where) parts.push(where);
  if (canvas === stepsCanvas) {
    parts.push(`step ${gForm(valueAt(steps, Math.min(k, steps.length - 1)), 4)} ppm`);
  } else {
    parts.push(`left ${gForm(valueAt(channels.left, k))}`, `right ${gForm(valueAt(channels.right, k))}`);
  }
  readout.textContent = parts.join(' · ');
  readout.hidden = false;
  const box = canvas.getBoundingClientRect();
  const parent = canvas.parentElement.getBoundingClientRect();
  readout.style.left = `${Math.min(box.width - readout.offsetWidth, Math.max(0, event.offsetX - readout.offsetWidth / 2))}px`;
  readout.style.top = `${box.top - parent.top + event.offsetY + 18}px`;
}

// Zoom: a dragged span, the wheel, the buttons, and the keys + − ← → 0 on a focused plot.
export function wirePlots() {
  for (const canvas of [signalCanvas, stepsCanvas]) {
    canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      const at = (viewAt(canvas, shownState.view, event.offsetX) - shownState.view.from) /
                 (shownState.view.to - shownState.view.from);
      setView(zoomed(shownState.view, event.deltaY < 0 ? 0.8 : 1.25, at));
    }, { passive: false });
    canvas.addEventListener('pointerdown', (event) => {
      dragFrom = { canvas, x: event.offsetX };
      canvas.setPointerCapture(event.pointerId);
    });
    canvas.addEventListener('pointermove', (event) => {
      readoutAt(canvas, event);
      if (!dragFrom || dragFrom.canvas !== canvas) return;
      redraw();
      shadeSpan(canvas, dragFrom.x, event.offsetX, colours().span);
    });
    canvas.addEventListener('pointerleave', () => (readout.hidden = true));
    canvas.addEventListener('pointerup', (event) => {
      if (!dragFrom || dragFrom.canvas !== canvas) return;
      const from = viewAt(canvas, shownState.view, Math.min(dragFrom.x, event.offsetX));
      const to = viewAt(canvas, shownState.view, Math.max(dragFrom.x, event.offsetX));
      const dragged = Math.abs(event.offsetX - dragFrom.x) >= 4;
      dragFrom = null;
      if (dragged && to - from > 1e-9) {
        setView({ from, to });
        return;
      }
      redraw();
      // A click: the sound from there.
      const frames = shownState.layout ? shownState.layout.frames : 0;
      const k = recordAt(canvas, shownState.view, frames, event.offsetX);
      if (k >= 0) playFrom(k);
    });
    canvas.addEventListener('keydown', (event) => {
      const view = shownState.view;
      const actions = {
        '+': () => zoomed(view, 0.5, 0.5),
        '=': () => zoomed(view, 0.5, 0.5),
        '-': () => zoomed(view, 2, 0.5),
        ArrowLeft: () => moved(view, -0.25),
        ArrowRight: () => moved(view, 0.25),
        '0': () => ({ from: 0, to: 1 }),
        Home: () => ({ from: 0, to: 1 }),
      };
      const playing = { ' ': togglePlaying, Enter: playShownSpan, l: toggleLoop, L: toggleLoop };
      if (actions[event.key]) {
        event.preventDefault();
        setView(actions[event.key]());
      } else if (playing[event.key]) {
        event.preventDefault();
        playing[event.key]();
      }
    });
  }
  $('zoom-in').addEventListener('click', () => setView(zoomed(shownState.view, 0.5, 0.5)));
  $('zoom-out').addEventListener('click', () => setView(zoomed(shownState.view, 2, 0.5)));
  $('pan-left').addEventListener('click', () => setView(moved(shownState.view, -0.25)));
  $('pan-right').addEventListener('click', () => setView(moved(shownState.view, 0.25)));
  $('zoom-reset').addEventListener('click', () => setView({ from: 0, to: 1 }));

  window.addEventListener('resize', redraw);
  window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', redraw);
}
