// The names of the files: the one the programs are given for the user's file, and the
// user's own name kept for what the page offers for download.

// The name the programs are given for a file the user named `name`: the user's own where
// quorlen takes it whole and writes its WAV file under a name of its own; else one close
// to it. quorlen ends the name at its first blank and writes NAME-up-to-its-first-dot.wav,
// and quorlen-check takes a name that begins with "-" for an option.
export function programName(name) {
  let given = name.replace(/ /g, '_') || 'export';
  if (/^[-.]/.test(given)) given = `export${given}`;
  if (given.indexOf('.') === given.length - 4 && given.endsWith('.wav')) given += '.txt';
  return given;
}

// The part of a name before its extension (the last dot's part); the whole of a name with
// none or with only a leading dot.
export function stemOf(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// The name the programs wrote (`written`), said in the user's words: the program name
// `given` of the user's file `own` at its start becomes the user's own.
export function userNameOf(written, given, own) {
  const stem = stemOf(given);
  return written.startsWith(stem) ? stemOf(own) + written.slice(stem.length) : written;
}
