// The page's input: a file picked or dropped anywhere on the page, and the frequency.
import { $, shownState } from './quorlen-state.js';

const exportInput = $('export');
const frequencyInput = $('frequency');

// `choose(file)` takes a new file; `rerun()` runs the file shown again.
export function wireInput({ choose, rerun }) {
  exportInput.addEventListener('change', () => {
    if (exportInput.files.length > 0) choose(exportInput.files[0]);
  });
  // The frequency takes effect when the field is left or Enter is pressed, where it differs
  // from the one the last run took.
  frequencyInput.addEventListener('change', () => {
    if (shownState.file && frequencyInput.value.trim() !== shownState.frequency) rerun();
  });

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
}

// The frequency text as typed.
export function frequencyText() {
  return frequencyInput.value.trim();
}

// A file chosen before the programs were loaded.
export function fileChosenEarly() {
  return exportInput.files.length > 0 ? exportInput.files[0] : null;
}

export function disableInput() {
  exportInput.disabled = true;
}
