// A helper of the page's worker: reads the slices of the chosen file that it is asked for
// and hands each back without a copy. Several of these read at once, each on a thread of
// its own, while the program works on the slices already there.
'use strict';

const reader = new FileReaderSync();

onmessage = ({ data }) => {
  const { file, index, start, end } = data;
  let bytes = null;  // stays null where the file cannot be read (changed or gone, say)
  try {
    bytes = reader.readAsArrayBuffer(file.slice(start, end));
  } catch (error) {
    bytes = null;
  }
  postMessage({ index, bytes }, bytes ? [bytes] : []);
};
