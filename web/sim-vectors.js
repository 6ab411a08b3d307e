// The vectors of the simulator's rawfile that the page offers as its channels.

// The variables of a rawfile, from its header: [{name, kind}].
export function rawfileVariables(bytes) {
  const head = new TextDecoder('latin1').decode(bytes.subarray(0, Math.min(bytes.length, 1 << 16)));
  const list = /^Variables:\s*\n([\s\S]*?)^(Binary|Values):/m.exec(head);
  if (!list) return [];
  return list[1].split('\n').map((line) => line.trim().split(/\s+/)).filter((words) => words.length >= 3)
      .map((words) => ({ name: words[1], kind: words[2] }));
}

// The channels a simulation plays by default: a voltage named like out on the left and one
// named like in on the right; where one of them is missing, the first other voltage in its
// place, and where neither is, the first two voltages (other vectors where none is one).
export function defaultVectors(variables) {
  const voltages = variables.filter((variable) => variable.kind === 'voltage').map((v) => v.name);
  const names = voltages.length > 0 ? voltages : variables.filter((v) => v.kind !== 'time').map((v) => v.name);
  const named = (word, other) => names.find((name) => name.toLowerCase() === `v(${word})`) ||
                                 names.find((name) => name !== other && name.toLowerCase().includes(word));
  const output = named('out');
  const input = named('in', output);
  const left = output || names.find((name) => name !== input) || input;
  const right = (input !== left && input) || names.find((name) => name !== left) || left;
  return [left, right];
}
