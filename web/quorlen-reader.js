// A helper that the page starts for one of its workers: reads the slices of the chosen file
// that the worker asks for (the page hands the asks on) and hands each back without a copy.
// Several of these read at once, each on a thread of its own, while the program works on
// the slices already there. A slice is read into the block that comes with the request,
// where one does, so that the same few blocks go round and no memory is left behind for
// the collector.
'use strict';

// Reads all of `blob` into `block`; the block's bytes in a new ArrayBuffer (the old one is
// handed over to the stream as it reads).
async function readInto(blob, block) {
  const reader = blob.stream().getReader({ mode: 'byob' });
  let filled = 0;
  while (filled < blob.size) {
    const { done, value } = await reader.read(new Uint8Array(block, filled, blob.size - filled));
    if (done) break;
    filled += value.length;
    block = value.buffer;
  }
  reader.releaseLock();
  if (filled !== blob.size) throw new Error('the file ended early');
  return block;
}

let syncReader = null;

onmessage = async ({ data }) => {
  const { file, index, start, end, block } = data;
  const slice = file.slice(start, end);
  let bytes = null;  // stays null where the file cannot be read (changed or gone, say)
  try {
    if (block && block.byteLength >= slice.size) {
      bytes = await readInto(slice, block);
    } else {
      syncReader = syncReader || new FileReaderSync();
      bytes = syncReader.readAsArrayBuffer(slice);
    }
  } catch (error) {
    bytes = null;
  }
  postMessage({ index, bytes, length: slice.size }, bytes ? [bytes] : []);
};
