// What the page's parts share: the page's elements by id, the state of the file shown and
// of what the jobs made of it, the runner of the jobs, and the plots' colours.

export const $ = (id) => document.getElementById(id);

const query = new URLSearchParams(location.search);
// The workers read the file ahead on threads of their own where the browser allows it;
// ?read-here in the page's address has each read it for itself, one slice at a time.
export const readHere = query.has('read-here');
// ?measure keeps, for those who measure the page, the times and each job's memory in the
// body's data attributes.
export const measuring = query.has('measure');

// The state of the page: the file shown, and what the jobs made of it.
export const shownState = {
  file: null,           // the user's file, under the user's name
  programFile: null,    // the same file under the name the programs are given
  rawSource: null,      // the rawfile a text is made of: {file, programFile, result}
  frequencyValue: null, // the frequency as quorlen read it, null where none was given
  frequency: null,      // the frequency text the last run took
  repairedFrom: null,   // the file whose repair this one is
  view: { from: 0, to: 1 },
  channels: null,       // {left, right} series of the WAV's samples
  wavBlob: null,
  layout: null,         // where the WAV's samples lie: {dataOffset, frames}
  steps: null,
  stepsInfo: null,
  checked: null,        // the check's JSON result
  spectrum: null,
  time: { start: 0, rate: NaN },
  plan: null,
};

// What a new file starts from.
export function forgetShown() {
  Object.assign(shownState, {
    view: { from: 0, to: 1 }, channels: null, wavBlob: null, layout: null, steps: null,
    stepsInfo: null, checked: null, spectrum: null, time: { start: 0, rate: NaN }, plan: null,
  });
}

// The runner of the page's jobs and the rates the check takes, once the programs are loaded.
export const jobs = { runner: null, rateLimits: null };

export function colours() {
  const style = getComputedStyle(document.body);
  const value = (name) => style.getPropertyValue(name).trim();
  return {
    text: value('--text'), grid: value('--grid'), left: value('--left'), right: value('--right'),
    steps: value('--steps'), band: value('--band'), panel: value('--panel'), mark: value('--mark'),
    span: value('--span'),
  };
}
