// Numbers as the page writes them: values with the command-line programs' digits (the
// "%.7g" form, inf and nan named as they print them), times with engineering prefixes, and
// the steps of an axis.

// The "%.7g" text of a value (or with `digits` significant digits).
export function gForm(value, digits = 7) {
  if (Number.isNaN(value)) return 'nan';
  if (value === Infinity) return 'inf';
  if (value === -Infinity) return '-inf';
  if (value === 0) return Object.is(value, -0) ? '-0' : '0';
  const trim = (text) => (text.includes('.') ? text.replace(/0+$/, '').replace(/\.$/, '') : text);
  const [mantissa, exponentText] = value.toExponential(digits - 1).split('e');
  const exponent = Number(exponentText);
  if (exponent < -4 || exponent >= digits) {
    const sign = exponent < 0 ? '-' : '+';
    return `${trim(mantissa)}e${sign}${String(Math.abs(exponent)).padStart(2, '0')}`;
  }
  return trim(value.toFixed(Math.max(0, digits - 1 - exponent)));
}

// A level in dBFS against full scale 1, with one decimal; '' where there is none.
export function dbfs(value) {
  if (!(value > 0) || !Number.isFinite(value)) return '';
  return `${(20 * Math.log10(value)).toFixed(1)} dBFS`;
}

const prefixes = [[1, 's'], [1e-3, 'ms'], [1e-6, 'µs'], [1e-9, 'ns'], [1e-12, 'ps']];

// The unit in which times of about `span` seconds read best: [factor, unit].
export function timeUnit(span) {
  for (const [factor, unit] of prefixes) if (Math.abs(span) >= factor) return [factor, unit];
  return prefixes[prefixes.length - 1];
}

// A time in the unit chosen, with the digits that `step` (the axis step or one record)
// calls for.
export function timeText(seconds, unit, step) {
  const [factor, name] = unit;
  const decimals = Math.max(0, Math.min(12, -Math.floor(Math.log10(step / factor) + 1e-9)));
  return `${(seconds / factor).toFixed(decimals)} ${name}`;
}

// Round steps of 1, 2 or 5 times a power of ten, about `count` of them over [low, high].
export function ticks(low, high, count) {
  const span = high - low;
  if (!(span > 0) || !Number.isFinite(span)) return { step: 0, values: [] };
  const rough = span / Math.max(1, count);
  const power = 10 ** Math.floor(Math.log10(rough));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= rough) || 10 * power;
  const values = [];
  for (let v = Math.ceil(low / step) * step; v <= high + step * 1e-9; v += step) {
    values.push(Math.abs(v) < step * 1e-9 ? 0 : v);
  }
  return { step, values };
}

// A value on an axis whose step is `step`: as many decimals as the step needs.
export function axisText(value, step) {
  if (!Number.isFinite(value)) return gForm(value);
  if (value === 0) return '0';
  if (Math.abs(value) >= 1e5 || (step < 1e-4 && value !== 0)) return value.toExponential(1);
  const decimals = Math.max(0, Math.min(8, -Math.floor(Math.log10(step) + 1e-9)));
  return value.toFixed(decimals);
}
