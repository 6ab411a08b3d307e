// A recording as the input of a circuit: the WAV file read (mono or stereo, 8/16/24/32-bit
// integers or 32/64-bit floats, any rate), its channels mixed to one, and the source that
// it drives made a piecewise-linear one through its samples, fed to the simulator a piece
// at a time. The simulator looks up a piecewise-linear source from its first point at every
// step, so one source of many points costs time that grows with the square of its length;
// a piece of a few hundred points, replaced by the next as the simulation reaches its end,
// costs the same at every second of the recording.

import { spiceText } from './sim-netlist.js';

// The samples of a WAV file, mixed to one channel: {rate, channels, frames, samples} or
// {refusal} saying why the file cannot be read.
export function readWav(buffer) {
  const bytes = new DataView(buffer);
  const text = (at, length) => String.fromCharCode(...new Uint8Array(buffer, at, length));
  if (buffer.byteLength < 12 || text(0, 4) !== 'RIFF' || text(8, 4) !== 'WAVE') {
    return { refusal: 'it is not a WAV file (no RIFF WAVE header)' };
  }
  let format = null;
  let data = null;
  for (let at = 12; at + 8 <= buffer.byteLength;) {
    const id = text(at, 4);
    const size = bytes.getUint32(at + 4, true);
    if (id === 'fmt ' && size >= 16) {
      let code = bytes.getUint16(at + 8, true);
      if (code === 0xfffe && size >= 26) code = bytes.getUint16(at + 32, true);
      format = { code, channels: bytes.getUint16(at + 10, true), rate: bytes.getUint32(at + 12, true),
                 align: bytes.getUint16(at + 20, true), bits: bytes.getUint16(at + 22, true) };
    } else if (id === 'data') {
      data = { at: at + 8, size: Math.min(size, buffer.byteLength - at - 8) };
    }
    at += 8 + size + (size & 1);
  }
  if (!format || !data) return { refusal: 'it has no fmt or no data chunk' };
  const { code, channels, rate, align, bits } = format;
  const sample = sampleReader(bytes, code, bits);
  if (!sample) return { refusal: `its samples are in a format the page does not read (format ${code}, ${bits} bits)` };
  if (channels < 1 || rate < 1 || align < channels * (bits / 8)) return { refusal: 'its fmt chunk is inconsistent' };
  const frames = Math.floor(data.size / align);
  const samples = new Float32Array(frames);
  const width = bits / 8;
  for (let frame = 0; frame < frames; ++frame) {
    let sum = 0;
    for (let channel = 0; channel < channels; ++channel) sum += sample(data.at + frame * align + channel * width);
    samples[frame] = sum / channels;
  }
  return { rate, channels, frames, samples };
}

// A reader of one sample at a byte offset, scaled to -1 ... 1, or null.
function sampleReader(bytes, code, bits) {
  if (code === 3 && bits === 32) return (at) => bytes.getFloat32(at, true);
  if (code === 3 && bits === 64) return (at) => bytes.getFloat64(at, true);
  if (code !== 1) return null;
  if (bits === 8) return (at) => (bytes.getUint8(at) - 128) / 128;
  if (bits === 16) return (at) => bytes.getInt16(at, true) / 32768;
  if (bits === 24) {
    return (at) => ((bytes.getInt8(at + 2) << 16) | (bytes.getUint8(at + 1) << 8) | bytes.getUint8(at)) / 8388608;
  }
  if (bits === 32) return (at) => bytes.getInt32(at, true) / 2147483648;
  return null;
}

// Points of the piecewise-linear source in one piece: the points before a piece's end that
// the next piece repeats, so that the step where the simulator switches lies inside both.
export const pointsPerPiece = 450;
const overlap = 2;

// The source named `source` ({name, nodes}) driven by the recording, its loudest sample
// `peakVolts` volts: {line, duration, switches}, where `line` is the source's netlist line
// with the first piece and each of `switches` ({at, command}) gives the next piece once the
// simulation has passed `at`.
export function recordingDrive(recording, source, peakVolts) {
  const { rate, samples } = recording;
  let loudest = 0;
  for (const value of samples) loudest = Math.max(loudest, Math.abs(value));
  const scale = loudest > 0 ? peakVolts / loudest : 0;
  const pairs = (first, last) => {
    const words = [];
    for (let k = first; k <= last; ++k) words.push(`${spiceText(k / rate)} ${Number((samples[k] * scale).toPrecision(9))}`);
    return words.join(' ');
  };
  const last = samples.length - 1;
  const end = (first) => Math.min(last, first + pointsPerPiece - 1);
  const line = `${source.name} ${source.nodes[0]} ${source.nodes[1]} PWL(${pairs(0, end(0))})`;
  const switches = [];
  for (let pieceEnd = end(0); pieceEnd < last;) {
    const first = pieceEnd - overlap + 1;
    switches.push({ at: (pieceEnd - 1) / rate,
                    command: `alter @${source.name.toLowerCase()}[pwl] = [ ${pairs(first, end(first))} ]` });
    pieceEnd = end(first);
  }
  return { line, duration: last / rate, switches };
}
