// What the check estimates of a simulated rawfile's fidelity, said beside the TMAX chosen:
// the check's problem in its own words where it names one, else the level it estimates.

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
