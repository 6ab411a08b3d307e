// Numbers as the page writes them: values with the command-line programs' digits (the
// "%.7g" form, inf and nan named as they print them), times with engineering prefixes, and
// the steps of an axis.

// The first `digits` significant digits of |value| (not 0, finite) rounded as printf
// rounds, to nearest with ties to even on the exact binary value, and the decimal exponent
// of the first. JavaScript's own forms round ties away from zero; a double that lies on a
// tie has a short exact expansion, so 25 digits more than wanted tell a tie from a near one.
function roundedDigits(value, digits) {
  const [mantissa, exponentText] = Math.abs(value).toExponential(digits + 25).split('e');
  const all = mantissa.replace('.', '');
  let exponent = Number(exponentText);
  const kept = all.slice(0, digits).split('').map(Number);
  const rest = all.slice(digits);
  const tie = /^50*$/.test(rest);
  const up = tie ? kept[digits - 1] % 2 === 1 : rest[0] >= '5';
  if (up) {
    let at = digits - 1;
    while (at >= 0 && kept[at] === 9) kept[at--] = 0;
    if (at >= 0) {
      kept[at] += 1;
    } else {
      kept.unshift(1);
      kept.pop();
      exponent += 1;
    }
  }
  return { text: kept.join(''), exponent };
}

// The "%.7g" text of a value (or with `digits` significant digits).
export function gForm(value, digits = 7) {
  if (Number.isNaN(value)) return 'nan';
  if (value === Infinity) return 'inf';
  if (value === -Infinity) return '-inf';
  if (value === 0) return Object.is(value, -0) ? '-0' : '0';
  const sign = value < 0 ? '-' : '';
  const { text, exponent } = roundedDigits(value, digits);
  const trim = (number) => (number.includes('.') ? number.replace(/0+$/, '').replace(/\.$/, '') : number);
  if (exponent < -4 || exponent >= digits) {
    const mantissa = trim(`${text[0]}.${text.slice(1)}`);
    const exponentSign = exponent < 0 ? '-' : '+';
    return `${sign}${mantissa}e${exponentSign}${String(Math.abs(exponent)).padStart(2, '0')}`;
  }
  const fixed = exponent >= 0
                    ? `${text.slice(0, exponent + 1)}.${text.slice(exponent + 1)}`
                    : `0.${'0'.repeat(-exponent - 1)}${text}`;
  return sign + trim(fixed);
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
