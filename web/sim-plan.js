// The commands the simulator runs for one simulation. The simulator runs a whole analysis
// without a word, so the page has it pause at points of the simulated time and resume at
// once: each pause tells the progress, and where a recording drives a source, each pause
// gives that source its next piece. The simulator restarts its step control at a pause, so
// the pauses change the result a little: by -97 dB (the error's energy against the signal's)
// on the diode clipper, well below the -80 dB that the step limit keeps to.

// Pauses for the progress of a simulation that no recording drives.
export const progressPauses = 20;

// [{command, reached}]: the commands in order; `reached` is the simulated time that the
// simulation has passed when that command is asked for, or null. `switches` are the
// recording's pieces ({at, command}).
export function simulationCommands(analysis, switches = []) {
  const { tstart, tstop } = analysis;
  let pauses = switches.filter((pause) => pause.at > tstart && pause.at < tstop);
  if (pauses.length === 0) {
    pauses = [];
    for (let k = 1; k < progressPauses; ++k) pauses.push({ at: tstart + ((tstop - tstart) * k) / progressPauses });
  }
  const commands = [];
  let started = false;
  let reached = null;
  const add = (command) => {
    commands.push({ command, reached });
    reached = null;
  };
  for (const pause of pauses) {
    add(`stop when time > ${pause.at}`);
    add(started ? 'resume' : 'run');
    started = true;
    reached = pause.at;
    add('delete all');
    if (pause.command) add(pause.command);
  }
  add(started ? 'resume' : 'run');
  reached = tstop;
  return { commands, after: reached };
}
