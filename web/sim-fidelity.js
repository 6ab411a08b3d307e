// What the check estimates of a simulated rawfile's fidelity, said beside the TMAX chosen:
// the check's problem in its own words where it names one, else the level it estimates.

// The TMAX to simulate again with, where the check's estimate of `described` is worse than
// -80 dB and it names one finer than `tmax`, the one simulated with; else NaN.
export function finerStep(described, tmax) {
  const raw = described && described.rawfile;
  if (!raw || typeof raw.fidelityDecibels !== 'number' || raw.fidelityDecibels <= -80) return NaN;
  const step = raw.fidelityMaximumStep;
  return typeof step === 'number' && step > 0 && !(step >= tmax) ? step : NaN;
}

// `described` is the check's JSON of the rawfile for the vectors and the rate converted;
// empty words where the check measured nothing.
export function fidelityWords(described, vectors) {
  if (!described || !described.rawfile) return '';
  const what = `The fidelity of ${vectors.join(' and ')} as simulated`;
  const problem = (described.problems || []).find((p) => p.kind === 'fidelity');
  if (problem) return `${what}: ${problem.message}; ${problem.fix}`;
  const level = described.rawfile.fidelityDecibels;
  if (typeof level !== 'number') return '';
  // Rounded as the check rounds the levels it writes.
  return `${what}: estimated ${Math.floor(level + 0.5)} dB from the circuit.`;
}
