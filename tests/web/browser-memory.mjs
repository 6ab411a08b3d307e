// What the benchmarks of the page measure of a browser's memory.
import fs from 'node:fs';

// The resident memory of every process of the browser, summed: the page's own memory, its
// workers', and the browser's copy of the WAV file that the page hands it for the download.
export function browserMemory(browserPid) {
  let total = 0;
  const children = (pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/)
          .filter(Boolean).map(Number);
    } catch (e) {
      return [];
    }
  };
  const visit = (pid) => {
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      const match = status.match(/VmRSS:\s+(\d+) kB/);
      if (match) total += Number(match[1]) * 1024;
    } catch (e) {
      return;
    }
    for (const child of children(pid)) visit(child);
  };
  visit(browserPid);
  return total;
}
