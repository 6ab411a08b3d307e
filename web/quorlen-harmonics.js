// What the page reads from an averaged power spectrum (full scale 1 reads 1): its strongest
// peaks, and the total harmonic distortion of a given fundamental.

// Bins on each side of a tone's own bin that hold its power (a Hann window's main lobe
// spans two; the rest covers a tone between bins).
const toneReach = 3;

// A Hann window spreads a tone's power over its bins: their sum is 1.5 times what a tone
// on a bin reads in its own bin.
const hannSpread = 1.5;

// Periods of the fundamental that a block must hold for its tone and each harmonic to lie
// apart, each within its own bins.
export const periodsForDistortion = 2 * toneReach + 1;

// The power of the tone nearest bin `at`: the sum over its bins.
function tonePower(power, at) {
  const centre = Math.round(at);
  let sum = 0;
  for (let k = Math.max(1, centre - toneReach); k <= Math.min(power.length - 1, centre + toneReach); ++k) {
    sum += power[k];
  }
  return sum;
}

// The level in dBFS of the tone nearest bin `at` (full scale 1 reads 0), wherever between
// bins it lies.
export function toneLevel(power, at) {
  return 10 * Math.log10(Math.max(tonePower(power, at) / hannSpread, 1e-30));
}

// The `count` strongest local maxima above the bottom bins, strongest first, none within a
// tone's reach of a stronger one: each its bin and where between bins the tone lies.
export function strongestPeaks(power, count) {
  const found = [];
  for (let k = 2; k < power.length - 1; ++k) {
    if (power[k] > power[k - 1] && power[k] >= power[k + 1]) found.push(k);
  }
  found.sort((a, b) => power[b] - power[a]);
  const kept = [];
  // Peaks down to 100 dB under the strongest and above -140 dBFS: below, rounding noise.
  const floor = Math.max(1e-14, (found.length > 0 ? power[found[0]] : 0) * 1e-10);
  for (const bin of found) {
    if (kept.length === count) break;
    if (kept.every((other) => Math.abs(other - bin) > 2 * toneReach) && power[bin] > floor) {
      kept.push(bin);
    }
  }
  // Each peak's place between bins, from a parabola through the levels around it.
  const level = (k) => 10 * Math.log10(Math.max(power[k], 1e-300));
  return kept.map((bin) => {
    const [a, b, c] = [level(bin - 1), level(bin), level(bin + 1)];
    const bend = a - 2 * b + c;
    const shift = bend < 0 ? Math.max(-0.5, Math.min(0.5, (0.5 * (a - c)) / bend)) : 0;
    return { bin, at: bin + shift };
  });
}

// The harmonics 1 to 10 of `frequency` below the top bin: [{order, hertz}].
export function harmonics(frequency, binWidth, bins) {
  const found = [];
  for (let order = 1; order <= 10; ++order) {
    const hertz = order * frequency;
    if (hertz / binWidth + toneReach < bins - 1) found.push({ order, hertz });
  }
  return found;
}

// The total harmonic distortion: the power of harmonics 2 to 10 over the fundamental's,
// as a ratio of amplitudes; { missing } where the fundamental is not a tone of the channel
// (more than 40 dB under its strongest), null where every harmonic is out of reach or the
// block holds too few periods for the tones to lie apart.
export function totalHarmonicDistortion(power, binWidth, frequency) {
  const orders = harmonics(frequency, binWidth, power.length);
  if (orders.length < 2 || frequency / binWidth < periodsForDistortion) return null;
  const fundamental = tonePower(power, frequency / binWidth);
  const [strongest] = strongestPeaks(power, 1);
  if (!(fundamental > 0) || (strongest && fundamental < 1e-4 * tonePower(power, strongest.bin))) {
    return { missing: true };
  }
  let rest = 0;
  for (const { order, hertz } of orders) if (order > 1) rest += tonePower(power, hertz / binWidth);
  const ratio = Math.sqrt(rest / fundamental);
  return { ratio, percent: ratio * 100, db: 20 * Math.log10(ratio), highest: orders.length };
}
