// The player of the WAV file made, tied to the plots: a playhead on each plot that follows
// the sound, a click on a plot to play from there, the span shown played on its own, and a
// loop (of the span played, or of the whole file).
import { recordX, shownRecords } from './quorlen-plot.js';
import { $, shownState } from './quorlen-state.js';

const player = $('player');
const playSpanButton = $('play-span');
const loopBox = $('loop');
const playheads = [[$('signal'), $('signal-playhead')], [$('steps'), $('steps-playhead')]];

let playedRate = 0;  // the frames a second the player plays: the WAV file's own rate
let span = null;     // the span being played, {from, to} in seconds, or null for the whole
let following = 0;   // the frame request that moves the playheads while playing

export function showPlayer(url, layout) {
  player.src = url;
  player.hidden = false;
  playedRate = layout && layout.playedRate > 0 ? layout.playedRate : 0;
  playSpanButton.disabled = playedRate === 0;
  span = null;
  player.loop = loopBox.checked;
  placePlayheads();
}

export function resetPlayer() {
  cancelAnimationFrame(following);
  player.removeAttribute('src');
  player.load();
  player.hidden = true;
  playSpanButton.disabled = true;
  playedRate = 0;
  span = null;
  placePlayheads();
}

// Places the playhead of each plot at the player's time, or hides it where the plot does
// not show that time.
export function placePlayheads() {
  const frames = shownState.layout ? shownState.layout.frames : 0;
  const at = player.currentTime * playedRate;
  const showing = playedRate > 0 && !player.hidden && frames > 0 && (at > 0 || !player.paused);
  for (const [canvas, head] of playheads) {
    const x = showing ? recordX(canvas, shownState.view, frames, at) : null;
    head.hidden = x === null;
    if (x === null) continue;
    head.style.left = `${canvas.offsetLeft + x}px`;
    head.style.top = `${canvas.offsetTop}px`;
    head.style.height = `${canvas.offsetHeight}px`;
  }
  player.dataset.record = playedRate > 0 ? String(Math.floor(at)) : '';
}

// A span played ends (or starts again) at its end.
function keepToSpan() {
  if (span && player.currentTime >= span.to) {
    if (loopBox.checked) {
      player.currentTime = span.from;
    } else {
      player.pause();
      player.currentTime = span.to;
      span = null;
    }
  }
}

// While playing: the playheads follow at each frame the page draws; where it draws none
// (a page out of sight), the player's own time updates and a timer at the span's end do it.
function follow() {
  keepToSpan();
  placePlayheads();
  if (!player.paused) following = requestAnimationFrame(follow);
}

let spanTimer = 0;
function timeSpanEnd() {
  clearTimeout(spanTimer);
  if (!span || player.paused) return;
  const left = (span.to - player.currentTime) / (player.playbackRate || 1);
  spanTimer = setTimeout(() => {
    keepToSpan();
    placePlayheads();
    timeSpanEnd();
  }, Math.max(5, left * 1000));
}

// Plays from record `k` on, to the end of the file.
export function playFrom(k) {
  if (!(playedRate > 0)) return;
  span = null;
  player.loop = loopBox.checked;
  player.currentTime = k / playedRate;
  placePlayheads();
  player.play().catch(() => {});
}

// Plays the records the plots show, once or looped.
export function playShownSpan() {
  const frames = shownState.layout ? shownState.layout.frames : 0;
  if (!(playedRate > 0) || frames === 0) return;
  const { first, last } = shownRecords(shownState.view, frames);
  span = { from: first / playedRate, to: last / playedRate };
  player.dataset.span = JSON.stringify(span);
  player.loop = false;
  player.currentTime = span.from;
  player.play().catch(() => {});
}

export function togglePlaying() {
  if (!(playedRate > 0)) return;
  if (player.paused) player.play().catch(() => {});
  else player.pause();
}

export function toggleLoop() {
  loopBox.checked = !loopBox.checked;
  loopChanged();
}

function loopChanged() {
  player.loop = loopBox.checked && span === null;
}

export function wirePlayer() {
  playSpanButton.addEventListener('click', playShownSpan);
  loopBox.addEventListener('change', loopChanged);
  player.addEventListener('play', () => {
    cancelAnimationFrame(following);
    following = requestAnimationFrame(follow);
  });
  player.addEventListener('playing', timeSpanEnd);
  player.addEventListener('seeked', timeSpanEnd);
  player.addEventListener('timeupdate', () => {
    keepToSpan();
    placePlayheads();
  });
  for (const event of ['pause', 'seeked', 'ended', 'loadedmetadata']) {
    player.addEventListener(event, placePlayheads);
  }
  // A seek in the player's own bar plays the whole file from there.
  player.addEventListener('seeking', () => {
    if (span && (player.currentTime < span.from - 0.01 || player.currentTime > span.to + 0.01)) {
      span = null;
      loopChanged();
    }
  });
}
