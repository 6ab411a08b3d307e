// The simulator's messages in words for the page: its errors and warnings, each with the line
// of the user's netlist that it names, by number ("Error on line 4", "Netlist line no. 3")
// or by the element, model or node it quotes. Line 1 is the title line.

// Lines of the simulator's output that tell nothing to the user.
const chatter = [
  /^\d+\s*: condition met: stop\s+when time >/,
  /^doAnalyses: pause requested/,
  /^(run )?simulation interrupted$/,
  /^Note: (Starting|Transient op)/,
  /^Warning: (Dynamic|True) gmin stepping failed/,
  /^Warning: source stepping failed/,
  /^Error: circuit not parsed\.$/,
  /^Simulation interrupted due to error!$/,
  /^binary raw file/,
];

// Groups the simulator's message lines into messages: a line that opens a message ("Error",
// "Warning", "Netlist line no.") gathers the lines after it up to the next one.
function grouped(lines) {
  const messages = [];
  for (const raw of lines) {
    const line = raw.trim();
    if (line === '' || chatter.some((pattern) => pattern.test(line))) continue;
    const opens = /^(error|warning|netlist line no\.|doanalyses)/i.test(line) &&
                  !(messages.length > 0 && /:\s*$/.test(messages[messages.length - 1].text));
    if (opens || messages.length === 0) messages.push({ text: line });
    else messages[messages.length - 1].text += ` ${line}`;
  }
  // The same message twice (the simulator repeats some) is said once.
  return messages.filter((message, i) => messages.findIndex((m) => m.text === message.text) === i);
}

// The user's line a message names: by number, by a quoted instance line, or by the first
// element or model line holding a name the message quotes. 0 when it names none.
function namedLine(message, lines) {
  const numbered = /(?:on line|line no\.)\s*(\d+)/i.exec(message);
  if (numbered) return Number(numbered[1]);
  const lower = lines.map((line) => line.trim().toLowerCase().replace(/\s+/g, ' '));
  // A quote opens after a blank or a bracket, so that the apostrophe of "can't" opens none.
  const quoted = [...message.matchAll(/(?:^|[\s([])(?:'([^']+)'|"([^"]+)")/g)]
      .map((m) => (m[1] || m[2]).trim().toLowerCase());
  for (const text of quoted) {
    const whole = lower.findIndex((line) => line === text || (text.includes(' ') && line.startsWith(text)));
    if (whole > 0) return whole + 1;
  }
  const names = [...quoted, ...[...message.matchAll(/(?:node|model|device|instance|element)\s+([^\s'":,]+)/gi)]
      .map((m) => m[1].toLowerCase())];
  for (const name of names) {
    if (name.includes(' ')) continue;
    const model = lower.findIndex((line) => line.startsWith(`.model ${name} `) || line.startsWith(`.model ${name}(`));
    if (model > 0) return model + 1;
    const first = lower.findIndex((line, i) => i > 0 && !line.startsWith('*') && !line.startsWith('.') &&
                                              line.split(/[\s(),]+/).includes(name));
    if (first > 0) return first + 1;
  }
  return 0;
}

// The messages of a run: [{text, line, source, severity}], `source` being the user's line as
// written, severity 'error' or 'warning'.
export function simulatorMessages(errorLines, netlist) {
  const lines = netlist.replace(/\r\n?/g, '\n').split('\n');
  return grouped(errorLines).map(({ text }) => {
    const line = namedLine(text, lines);
    const severity = /^warning/i.test(text) ? 'warning' : 'error';
    return { text, line, source: line > 0 && line <= lines.length ? lines[line - 1].trim() : '', severity };
  });
}

// Whether the run failed: a message that stops a simulation.
export function simulationFailed(errorLines) {
  return errorLines.some((line) =>
    /(^|\s)error\b|too small|aborted|could not find|unknown|undefined parameter|cannot compute|circuit not parsed/i.test(line));
}

// One message as the page shows it.
export function messageWords({ text, line, source }) {
  return line > 0 ? `line ${line}: ${source} — ${text}` : text;
}
