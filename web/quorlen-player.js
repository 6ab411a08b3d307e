// The player of the WAV file made.
import { $ } from './quorlen-state.js';

const player = $('player');

export function showPlayer(url) {
  player.src = url;
  player.hidden = false;
}

export function resetPlayer() {
  player.removeAttribute('src');
  player.load();
  player.hidden = true;
}
