#!/usr/bin/python3
"""Fidelity of audio exports against the circuit: a corpus of ngspice circuits, a truth for
each, and the measure (error energy over signal energy in 0 .. 20 kHz, in dB).

The truth of a circuit is the same netlist simulated with TMAX = tstep / TRUTH_DIVISOR,
put on a uniform grid of TRUTH_DIVISOR x 48 kHz (linear between its points, which lie that
close) and band-limited to 48 kHz by the resampler's own filter chain (the table in
src/check/DecimationFilters.cpp, with more half-band stages in front for the finer grid).

Used as a module by measure.py; run alone it compares the interpolants:
    bench/fidelity/fidelity.py interpolants [WORKDIR]     (default /tmp/quorlen-fidelity)
Needs Debian's ngspice, python3-numpy and python3-scipy.
"""
import os
import subprocess
import sys

import numpy as np
from scipy import interpolate

import design_filters

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 48000
TSTEP = "20.833333333333333u"  # 1 / 48000 with 17 digits, as a user writes it
STEP = 1.0 / RATE
DURATION = 0.1
TRUTH_DIVISOR = 512
BAND = 20000.0

# name: (left vector, right vector); the netlists are circuits/NAME.cir.
CIRCUITS = {
    "clipper": ("v(out)", "v(in)/2"),
    "softclip": ("v(out)", "v(in)/3"),
    "transistor": ("v(out)/8", "v(sig)*5"),
    "rcfilter": ("v(out)", "v(in)"),
    "tonestack": ("v(out)", "v(in)"),
    "square": ("v(sq)", "v(f)"),
    "gentle": ("v(out)", "v(in)"),
}


def simulate(name, workdir, divisor=None, linearize=False, raw=False, tmax=None,
             duration=DURATION):
    """Runs the circuit for `duration` with tran TSTEP (and TMAX = STEP / divisor, or `tmax`
    seconds, when given) and writes a wrdata export with 17 digits (and a binary rawfile
    when `raw`). Returns the export's path; a cached one is used again."""
    tag = name + ("-lin" if linearize else "")
    tag += f"-d{divisor}" if divisor else (f"-t{tmax:.6g}" if tmax else "-plain")
    tag += f"-{duration:g}s" if duration != DURATION else ""
    out = os.path.join(workdir, tag + ".txt")
    if os.path.exists(out) and (not raw or os.path.exists(out[:-4] + ".raw")):
        return out
    left, right = CIRCUITS[name]
    if divisor:
        tmax = STEP / divisor
    tran = f"tran {TSTEP} {duration!r}" + (f" 0 {tmax!r}" if tmax else "")
    lines = [f"* {tag}", f".include {os.path.join(HERE, 'circuits', name + '.cir')}",
             ".control", tran, f"let left = {left}", f"let right = {right}"]
    if linearize:
        lines.append("linearize left right")
    lines += ["set wr_singlescale", "set numdgt=17", f"wrdata {tag}.txt left right"]
    if raw:
        lines += ["set filetype=binary", f"write {tag}.raw left right"]
    lines += [".endc", ".end"]
    netlist = os.path.join(workdir, tag + ".cir")
    with open(netlist, "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(workdir, tag + ".log"), "w") as log:
        # ngspice -b ends with status 1 after a .control block without .plot lines, so
        # success is the export written.
        subprocess.run(["ngspice", "-b", tag + ".cir"], cwd=workdir, stdout=log,
                       stderr=subprocess.STDOUT)
    if not os.path.exists(out):
        raise RuntimeError(f"ngspice wrote no {out}: see {tag}.log")
    return out


def read_export(path):
    """Time, left and right of a text export of lines `t left right`."""
    data = np.loadtxt(path, ndmin=2)
    return data[:, 0], data[:, 1], data[:, 2]


def output_count(t0, t_last, rate=RATE):
    """The records of the grid t0 + k / rate up to the last time stamp."""
    k = int(np.floor((t_last - t0) * rate)) + 1
    while k > 1 and t0 + (k - 1) / rate > t_last:
        k -= 1
    return k


def reconstruct(t, x, kind):
    """The interpolant of the points as a function of time, held constant outside them."""
    if kind == "linear":
        return lambda s: np.interp(s, t, x)
    if kind == "spline":
        f = interpolate.CubicSpline(t, x)
    elif kind == "akima":
        f = interpolate.Akima1DInterpolator(t, x)
    elif kind == "pchip":
        f = interpolate.PchipInterpolator(t, x)
    else:
        raise ValueError(kind)
    return lambda s: f(np.clip(s, t[0], t[-1]))


KINK_RATIO = 8.0


def cornered_cubic(t, x):
    """The resampler's interpolant: the monotone cubic, except that the pieces beside a
    corner (a point whose chord change exceeds KINK_RATIO times either neighbour's) take
    the straight line's slope there."""
    h = np.diff(t)
    m = np.diff(x) / h
    slopes = interpolate.PchipInterpolator(t, x).derivative()(t) if len(t) > 2 else \
        np.array([m[0], m[0]])
    n = len(t)
    curvature = np.zeros(n)
    curvature[1:-1] = (m[1:] - m[:-1]) / (h[1:] + h[:-1])
    size = np.abs(curvature)
    kink = np.zeros(n, bool)
    kink[2:-2] = size[2:-2] > KINK_RATIO * np.maximum(size[1:-3], size[3:-1])
    start = np.where(kink[:-1], m, slopes[:-1])
    end = np.where(kink[1:], m, slopes[1:])
    rise = np.diff(x)
    a1 = h * start
    a2 = 3 * rise - 2 * a1 - h * end
    a3 = a1 + h * end - 2 * rise
    return interpolate.PPoly(np.array([a3 / h**3, a2 / h**2, a1 / h, x[:-1]]), t)


def cell_averages(t, x, kind, centres, width):
    """The interpolant averaged over [c - width/2, c + width/2] at each centre: exact
    integrals of its pieces, held constant outside the points."""
    if len(t) == 1:
        return np.full(len(centres), x[0])
    if kind == "cornered":
        f = cornered_cubic(t, x)
    elif kind == "linear":
        f = interpolate.make_interp_spline(t, x, k=1)
    else:
        f = {"spline": interpolate.CubicSpline, "akima": interpolate.Akima1DInterpolator,
             "pchip": interpolate.PchipInterpolator}[kind](t, x)
    antiderivative = f.antiderivative()

    def integral(s):
        inside = np.clip(s, t[0], t[-1])
        value = antiderivative(inside) - antiderivative(t[0])
        return value + x[0] * np.minimum(s - t[0], 0) + x[-1] * np.maximum(s - t[-1], 0)

    edges = integral(np.concatenate([centres - width / 2, centres[-1:] + width / 2]))
    return np.diff(edges) / width


def stages_for(grid_factor):
    """The filter chain for a grid of grid_factor x RATE: the table's stages, with designed
    half-bands in front of them for a finer grid."""
    table, final, _ = design_filters.load_table()
    extra = []
    rate = grid_factor
    while rate > design_filters.GRID_FACTOR:
        extra.append(design_filters.half_band(rate))
        rate //= 2
    if rate < design_filters.GRID_FACTOR:
        table = table[len(table) - int(np.log2(rate)) + 1 :]
    return extra + table, final


_chains = {}


def band_limit(t, x, grid_factor, kind="linear", rate=RATE, count=None, box=False,
               compensate=None):
    """The export's points reconstructed, sampled on t0 + j / (grid_factor x rate) (or
    averaged over each grid cell, with `box`) and decimated through the chain: the
    band-limited samples at t0 + k / rate. `compensate`: True for the resampler's
    compensation of the box's droop, or (stage index, a) for a three-tap (-a, 1 + 2a, -a)
    before that stage."""
    if compensate is True:  # the droop of the box, undone as the resampler does
        rate_factor = grid_factor / 2 ** design_filters.COMPENSATION_STAGE
        compensate = (design_filters.COMPENSATION_STAGE,
                      design_filters.droop_compensation(rate_factor, grid_factor))
    if compensate is not None:
        a = compensate[1]
        compensate = (compensate[0], np.array([-a, 1 + 2 * a, -a]))
    if grid_factor not in _chains:
        _chains[grid_factor] = stages_for(grid_factor)
    stages, final = _chains[grid_factor]
    count = count or output_count(t[0], t[-1], rate)
    pad = 128 * grid_factor  # more than the chain's reach on either side
    j = np.arange(-pad, (count - 1) * grid_factor + pad + 1)
    centres = t[0] + j / (grid_factor * rate)
    if box:
        y = cell_averages(t, x, kind, centres, 1 / (grid_factor * rate))
    else:
        y = reconstruct(t, x, kind)(centres)
    for index, taps in enumerate(stages + [final]):
        if compensate is not None and compensate[0] == index:
            y = np.convolve(y, compensate[1], "same")
        y = np.convolve(y, taps, "same")[::2]
    start = pad // grid_factor
    return y[start : start + count]


def resampled(t, x, count=None):
    """What quorlen-check --resample RATE makes of the points: the cornered monotone cubic
    averaged over the cells of a 32 x RATE grid, its droop undone, decimated."""
    return band_limit(t, x, design_filters.GRID_FACTOR, "cornered", count=count, box=True,
                      compensate=True)


def measure(y, truth):
    """Error energy over signal energy in 0 .. BAND, in dB, of samples at RATE; both
    spectra Kaiser-windowed (beta 14) over the common length."""
    n = min(len(y), len(truth))
    window = np.kaiser(n, 14)
    band = np.fft.rfftfreq(n, 1 / RATE) <= BAND
    error = np.abs(np.fft.rfft((y[:n] - truth[:n]) * window)[band]) ** 2
    power = np.abs(np.fft.rfft(truth[:n] * window)[band]) ** 2
    return 10 * np.log10(max(error.sum(), 1e-300) / power.sum())


def worse(channels_y, channels_truth):
    return max(measure(y, truth) for y, truth in zip(channels_y, channels_truth))


def truth(name, workdir, divisor=TRUTH_DIVISOR):
    """The band-limited truth of a circuit, both channels, cached beside the exports."""
    cache = os.path.join(workdir, f"{name}-truth{divisor}.npy")
    if os.path.exists(cache):
        return np.load(cache)
    t, left, right = read_export(simulate(name, workdir, divisor=divisor))
    result = np.array([band_limit(t, v, divisor, box=True, compensate=True)
                       for v in (left, right)])
    np.save(cache, result)
    return result


def compare_interpolants(workdir):
    """The error of each interpolant on the exports without linearize (tstep and TMAX =
    tstep / 4 and / 32), averaged over 32 x RATE grid cells and low-passed as the resampler
    does: the measurement that chose the resampler's cornered monotone cubic."""
    kinds = ("linear", "spline", "akima", "pchip", "cornered")
    print("| circuit | export | truth: 512 against 256 | " + " | ".join(kinds) + " |")
    print("|" + "---|" * (3 + len(kinds)))
    for name in CIRCUITS:
        reference = truth(name, workdir)
        coarser = truth(name, workdir, 256)
        for divisor in (None, 4, 32):
            t, left, right = read_export(simulate(name, workdir, divisor=divisor))
            row = [f"{worse(coarser, reference):.1f}"]
            for kind in kinds:
                got = [band_limit(t, v, design_filters.GRID_FACTOR, kind, box=True, compensate=True,
                                  count=reference.shape[1]) for v in (left, right)]
                row.append(f"{worse(got, reference):.1f}")
            label = f"tstep/{divisor}" if divisor else "tstep"
            print(f"| {name} | {label} | " + " | ".join(row) + " |", flush=True)


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "interpolants":
        work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/quorlen-fidelity"
        os.makedirs(work, exist_ok=True)
        compare_interpolants(work)
    else:
        print(__doc__)
