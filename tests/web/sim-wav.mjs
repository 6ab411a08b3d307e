// WAV files written here for the tests, from a reference of their own: `samples` (-1 ... 1)
// in the first channel, half of them in the second.
export function wavFile({ rate, channels, format = 'int', bits = 16, samples, extensible = false,
                          oddChunk = false, code = format === 'float' ? 3 : 1 }) {
  const width = bits / 8;
  const data = Buffer.alloc(samples.length * channels * width);
  samples.forEach((value, frame) => {
    for (let channel = 0; channel < channels; ++channel) {
      const v = channel === 0 ? value : value / 2;
      const at = (frame * channels + channel) * width;
      if (format === 'float' && bits === 32) data.writeFloatLE(v, at);
      else if (format === 'float') data.writeDoubleLE(v, at);
      else if (bits === 8) data.writeUInt8(Math.max(0, Math.min(255, Math.round(v * 128) + 128)), at);
      else {
        const full = 2 ** (bits - 1);
        data.writeIntLE(Math.max(-full, Math.min(full - 1, Math.round(v * full))), at, width);
      }
    }
  });
  const fmt = Buffer.alloc(extensible ? 40 : 16);
  fmt.writeUInt16LE(extensible ? 0xfffe : code, 0);
  fmt.writeUInt16LE(channels, 2);
  fmt.writeUInt32LE(rate, 4);
  fmt.writeUInt32LE(rate * channels * width, 8);
  fmt.writeUInt16LE(channels * width, 12);
  fmt.writeUInt16LE(bits, 14);
  if (extensible) {
    fmt.writeUInt16LE(22, 16);
    fmt.writeUInt16LE(bits, 18);
    fmt.writeUInt16LE(code, 24);  // the sub-format's first two bytes: its format code
  }
  const chunk = (id, body) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, 'latin1');
    head.writeUInt32LE(body.length, 4);
    return Buffer.concat([head, body, body.length % 2 ? Buffer.alloc(1) : Buffer.alloc(0)]);
  };
  const parts = [chunk('fmt ', fmt)];
  if (oddChunk) parts.push(chunk('note', Buffer.from('odd')));
  parts.push(chunk('data', data));
  const body = Buffer.concat([Buffer.from('WAVE', 'latin1'), ...parts]);
  const head = Buffer.alloc(8);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(body.length, 4);
  return Buffer.concat([head, body]);
}
