#!/usr/bin/python3
"""The fidelity table of bench/fidelity/README.md: for every circuit of the corpus, the
error of the exports users make (in dB against the truth, the worse channel), what
quorlen-check says of them, and the error of the export its advice makes.

    bench/fidelity/measure.py --check build/release/quorlen-check
        [--old-check OLD/quorlen-check] [--work DIR]

--old-check adds today's linear --resample of a build before the band-limited one. The
exports and truths are kept in DIR (default /tmp/quorlen-fidelity) and used again.
"""
import argparse
import os
import re
import subprocess

import numpy as np

import fidelity as F

SUFFIX = {"f": 1e-15, "p": 1e-12, "n": 1e-9, "u": 1e-6, "m": 1e-3, "": 1.0}


def spice_seconds(text):
    match = re.fullmatch(r"([0-9.eE+-]+)([fpnum]?)", text)
    return float(match[1]) * SUFFIX[match[2]]


def run(command, output=None):
    with open(output, "wb") if output else open(os.devnull, "wb") as out:
        done = subprocess.run(command, stdout=out if output else subprocess.PIPE,
                              stderr=subprocess.PIPE)
    return done


def verdict(check, path):
    """The check's fidelity problem on the export: (level in dB or None, TMAX in s or None)."""
    text = subprocess.run([check, path], capture_output=True, text=True).stdout
    problem = re.search(r"problem \(fidelity\): (?:aliases )?about (-?\d+) dB.*\n\s+fix: (.*)", text)
    if not problem:
        return None, None
    tran = re.search(r"tran \S+ \S+ 0 (\S+);", problem[2])
    return int(problem[1]), spice_seconds(tran[1]) if tran else None


def resampled_error(check, export, truth, out, raw=False):
    if raw:
        described = subprocess.run([check, export], capture_output=True, text=True).stdout
        vectors = re.search(r"--vectors '?([^' ]+)'?", described)[1]
        command = [check, "--repair", "--vectors", vectors, "--resample", str(F.RATE), export]
    else:
        command = [check, "--resample", str(F.RATE), export]
    done = run(command, out)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: {done.stderr.decode()}")
    data = np.loadtxt(out, ndmin=2)
    return F.worse([data[:, 1], data[:, 2]], truth)


def as_stored(values):
    """The values as the converter stores them: floats."""
    return values.astype(np.float32).astype(float)


def best_of_interpolants(export, truth):
    """A plainer reference: the export interpolated onto a 32 x RATE grid (linear,
    Akima, cubic spline; the best) and low-passed by the chain before decimation."""
    t, left, right = F.read_export(export)
    n = truth.shape[1]
    return min(F.worse([F.band_limit(t, as_stored(v), 32, kind, count=n) for v in (left, right)],
                       truth) for kind in ("linear", "akima", "spline"))


def level(value):
    return "silent" if value is None else f"{value} dB"


def figure(value):
    return f"{value:.1f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--old-check")
    parser.add_argument("--work", default="/tmp/quorlen-fidelity")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    work = args.work
    rows = []
    for name in F.CIRCUITS:
        truth = F.truth(name, work)
        row = {"name": name}
        # The usual path: tran 1/48000 T, linearize, wrdata; played as it is.
        linear = F.simulate(name, work, linearize=True)
        t, left, right = F.read_export(linear)
        n = min(len(t), truth.shape[1])
        row["lin"] = F.worse([as_stored(left)[:n], as_stored(right)[:n]], truth[:, :n])
        row["lin check"] = verdict(args.check, linear)[0]
        # Without linearize: the simulator's own steps, resampled.
        plain = F.simulate(name, work)
        row["plain check"], tmax = verdict(args.check, plain)
        row["plain new"] = resampled_error(args.check, plain, truth, plain + ".new")
        if args.old_check:
            row["plain old"] = resampled_error(args.old_check, plain, truth, plain + ".old")
        # The advice followed: TMAX from the check, no linearize, --resample 48000; the text
        # export and the binary rawfile.
        if tmax:
            advised = F.simulate(name, work, tmax=tmax, raw=True)
            row["tmax"] = F.STEP / tmax
            row["advised"] = resampled_error(args.check, advised, truth, advised + ".new")
            row["advised raw"] = resampled_error(args.check, advised[:-4] + ".raw", truth,
                                                 advised + ".raw.new", raw=True)
            row["advised check"] = verdict(args.check, advised)[0]
        # TMAX = tstep / 32: the band-limited resampler against the best of the interpolants.
        fine = F.simulate(name, work, divisor=32)
        row["d32 new"] = resampled_error(args.check, fine, truth, fine + ".new")
        row["d32 best"] = best_of_interpolants(fine, truth)
        row["d32 check"] = verdict(args.check, fine)[0]
        if args.old_check:
            row["d32 old"] = resampled_error(args.old_check, fine, truth, fine + ".old")
        rows.append(row)
        print(row, flush=True)

    print()
    print("| circuit | linearize: error | check says | no linearize: check says |"
          " --resample 48000: linear (before) | band-limited | advised TMAX | its error"
          " (text / rawfile) | check says | TMAX = tstep/32: linear (before) | band-limited |"
          " best of interpolants | check says |")
    print("|" + "---|" * 14)
    for row in rows:
        advised = (f"tstep/{row['tmax']:.0f}", f"{figure(row['advised'])} / "
                   f"{figure(row['advised raw'])}", level(row["advised check"])) \
            if "tmax" in row else ("none", "", "")
        print(f"| {row['name']} | {figure(row['lin'])} | {level(row['lin check'])} |"
              f" {level(row['plain check'])} | {figure(row.get('plain old', float('nan')))} |"
              f" {figure(row['plain new'])} | {advised[0]} | {advised[1]} | {advised[2]} |"
              f" {figure(row.get('d32 old', float('nan')))} | {figure(row['d32 new'])} |"
              f" {figure(row['d32 best'])} | {level(row['d32 check'])} |")


if __name__ == "__main__":
    main()
