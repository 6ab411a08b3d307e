#!/usr/bin/python3
"""The decimation filters of quorlen-check's band-limited resampler, designed once.

The resampler averages the export's interpolant over the cells of a uniform grid of
GRID_FACTOR x RATE (a box filter, whose zeros at the multiples of the grid rate keep the
grid's own folding low) and halves the rate stage by stage: half-band filters while the transition bands are wide,
then one sharp stage from 2 x RATE to RATE whose passband ends at 0.4535 x RATE and whose
stopband begins at 0.465 x RATE: an output holds nothing from there to its Nyquist
frequency, so that the fidelity estimate can tell aliases by the energy in that band. Every half-band stage at input rate F keeps 0 .. 0.5 x RATE
flat and stops everything that would fold into it (from F/2 - 0.5 x RATE up), so nothing
above 0.5 x RATE reaches the output through any stage. The box's droop (sinc(f / grid
rate), 0.003 dB at 0.4535 x RATE) is undone by a three-tap filter after the first stage.

    bench/fidelity/design_filters.py --write    writes src/check/DecimationFilters.h
    bench/fidelity/design_filters.py            prints the measured responses only

The same header holds the cosine table of the fidelity estimate's spectra.

The coefficients are written as hexadecimal floating literals, so the table is exactly the
doubles designed here on every system; the C++ code never computes a coefficient.
Needs Debian's python3-numpy and python3-scipy.
"""
import os
import re
import sys

import numpy as np
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "..", "src", "check", "DecimationFilters.h")

PASS_EDGE = 0.4535  # x RATE: the end of the flat passband
STOP_EDGE = 0.5  # x RATE: what the half-band stages keep from folding
FINAL_STOP_EDGE = 0.465  # x RATE: where the final stage's stopband begins
GRID_FACTOR = 32  # the interpolant's grid, x RATE
FINAL_TAPS = 1301
FINAL_STOP_WEIGHT = 10.0
HALF_BAND_STOP_DB = 135.0  # each half-band stage's aim
HALF_BAND_RIPPLE_DB = 1e-5
COMPENSATION_STAGE = 1  # the three-tap droop compensation runs before this stage


def droop_compensation(stage_rate, grid_factor=GRID_FACTOR):
    """a of the three-tap filter (-a, 1 + 2a, -a) at stage_rate x RATE whose rise matches
    1 / sinc(f / (grid_factor x RATE)) to the second order in f."""
    return (stage_rate / grid_factor) ** 2 / 24


def response(taps, frequencies):
    """Magnitude of a symmetric FIR at frequencies in cycles per input sample."""
    n = np.arange(len(taps)) - (len(taps) - 1) / 2
    return np.abs(np.exp(-2j * np.pi * np.outer(frequencies, n)) @ taps)


def half_band(stage_rate):
    """The shortest Kaiser-windowed half-band for a stage whose input rate is
    stage_rate x RATE: passband to 0.5 / stage_rate, stopband from 0.5 - that."""
    edge = STOP_EDGE / stage_rate
    for order in range(6, 200, 4):
        n = np.arange(order + 1) - order / 2
        for beta in np.arange(6.0, 20.0, 0.25):
            taps = 0.5 * np.sinc(n / 2) * np.kaiser(order + 1, beta)
            taps[(n % 2 == 0) & (n != 0)] = 0.0
            side = taps[(n % 2) != 0]
            taps[(n % 2) != 0] = side * (0.5 / side.sum())  # DC gain 1, centre 0.5 exactly
            taps[n == 0] = 0.5
            stop = response(taps, np.linspace(0.5 - edge, 0.5, 4000)).max()
            passband = response(taps, np.linspace(0, edge, 1000))
            ripple = 20 * np.log10(passband.max() / passband.min())
            if 20 * np.log10(stop) < -HALF_BAND_STOP_DB and ripple < HALF_BAND_RIPPLE_DB:
                return taps
    raise RuntimeError("no half-band found")


def final_stage():
    """From 2 x RATE to RATE: equiripple, passband to 0.4535 x RATE, stopband from 0.465 x RATE."""
    taps = signal.remez(FINAL_TAPS, [0, PASS_EDGE / 2, FINAL_STOP_EDGE / 2, 0.5], [1, 0],
                        weight=[1, FINAL_STOP_WEIGHT], maxiter=400)
    taps = (taps + taps[::-1]) / 2
    return taps / taps.sum()  # a constant passes unchanged


SPECTRUM_LENGTH = 4096  # the fidelity estimate's longest transform


def quarter_cosine():
    """cos(2 pi k / SPECTRUM_LENGTH) for k = 0 .. SPECTRUM_LENGTH / 4: the fidelity
    estimate's transform takes every twiddle and window value from it."""
    k = np.arange(SPECTRUM_LENGTH // 4 + 1)
    values = np.cos(2 * np.pi * k / SPECTRUM_LENGTH)
    values[-1] = 0.0
    return values


def design(grid_factor=GRID_FACTOR):
    """The half-band stages from grid_factor x RATE down to 2 x RATE, then the final one."""
    stages = []
    rate = grid_factor
    while rate > 2:
        stages.append(half_band(rate))
        rate //= 2
    return stages, final_stage()


def chain_response(stages, final, frequencies, compensation=None):
    """The whole chain's magnitude at frequencies in units of RATE, from the box average
    on the grid (the input of the first stage, len(stages) halvings above 2 x RATE) on."""
    rate = 2 ** (len(stages) + 1)
    total = np.abs(np.sinc(frequencies / rate))
    for index, taps in enumerate(stages + [final]):
        if index == COMPENSATION_STAGE and compensation is not None:
            total *= response(np.array([-compensation, 1 + 2 * compensation, -compensation]),
                              frequencies / rate)
        total *= response(taps, frequencies / rate)
        rate //= 2
    return total


def stopband_worst(stages, final, grid_factor, edge=STOP_EDGE):
    """The largest gain from any input frequency from `edge` x RATE up to the grid's Nyquist
    frequency to the output, through every fold of every stage."""
    worst = 0.0
    frequencies = np.linspace(edge, grid_factor / 2, 400000)
    # A frequency that survives a stage folds around that stage's output rate; the chain's
    # gain for it is the product of each stage's response at the frequency as that stage
    # sees it.
    gain = np.ones_like(frequencies)
    seen = frequencies.copy()
    rate = grid_factor
    for taps in stages + [final]:
        gain *= response(taps, seen / rate)
        seen = np.abs(((seen + rate / 4) % (rate / 2)) - rate / 4)  # folded into 0 .. rate/4
        rate //= 2
    worst = gain.max()
    return 20 * np.log10(worst)


def hexfloat(value):
    return float(value).hex()


def table_text(stages, final, compensation, cosine):
    lines = [
        "// The decimation filters of the band-limited resampler and the cosines of the fidelity",
        "// estimate's spectra, as exact doubles: generated by bench/fidelity/design_filters.py",
        "// --write (do not edit; run the script again).",
        "// The export's interpolant is averaged over the cells of a grid of gridFactor times",
        "// the output rate; each half-band stage halves the rate, the droop compensation runs",
        "// before the second, and the final stage goes from twice the output rate to it:",
        f"// passband to {PASS_EDGE} x RATE, stopband from {STOP_EDGE} x RATE.",
        "#pragma once",
        "",
        "#include <cstddef>",
        "",
        "// clang-format off",
        "namespace decimation {",
        "",
        f"inline constexpr std::size_t gridFactor = {GRID_FACTOR};",
        f"inline constexpr std::size_t halfBandStages = {len(stages)};",
        "",
    ]
    for index, taps in enumerate(stages):
        order = len(taps) - 1
        side = taps[order // 2 + 1 :: 2]  # the taps at offsets 1, 3, 5, ...
        lines.append(f"// Half-band stage {index + 1} of {len(stages)}, {len(taps)} taps: the centre"
                     " tap is 0.5, the")
        lines.append("// even offsets are 0, these are the taps at offsets 1, 3, 5, ... on either side.")
        lines.append(f"inline constexpr double halfBand{index}[{len(side)}] = {{")
        lines += [f"    {hexfloat(v)}," for v in side]
        lines.append("};")
        lines.append("")
    lines.append("// The three-tap filter (-a, 1 + 2a, -a) that undoes the droop of the cell average.")
    lines.append(f"inline constexpr double droopCompensation = {hexfloat(compensation)};")
    lines.append("")
    half = final[: len(final) // 2 + 1]
    lines.append(f"// The final stage, {len(final)} taps: the first half and the centre.")
    lines.append(f"inline constexpr double finalStage[{len(half)}] = {{")
    lines += [f"    {hexfloat(v)}," for v in half]
    lines.append("};")
    lines.append("")
    lines.append(f"// cos(2 pi k / {SPECTRUM_LENGTH}) for k = 0 .. {SPECTRUM_LENGTH // 4}: the fidelity"
                 " estimate's transform")
    lines.append("// and window take their cosines and sines from it.")
    lines.append(f"inline constexpr std::size_t spectrumLength = {SPECTRUM_LENGTH};")
    lines.append(f"inline constexpr double quarterCosine[{len(cosine)}] = {{")
    lines += [f"    {hexfloat(v)}," for v in cosine]
    lines.append("};")
    lines += ["", "}  // namespace decimation", "// clang-format on"]
    return "\n".join(lines) + "\n"


def load_table(path=TABLE):
    """The filters as the C++ table holds them: (half-band stages, final stage), full taps."""
    text = open(path).read()
    stages = []
    for match in re.finditer(r"constexpr double (\w+)\[\d+\] = \{(.*?)\};", text, re.S):
        if match[1] == "quarterCosine":
            continue
        values = np.array([float.fromhex(v) for v in re.findall(r"-?0x[0-9a-fp.+-]+", match[2])])
        if match[1].startswith("halfBand"):
            taps = np.zeros(4 * len(values) - 1)
            centre = len(taps) // 2
            taps[centre] = 0.5
            for k, v in enumerate(values):
                taps[centre + 2 * k + 1] = taps[centre - 2 * k - 1] = v
            stages.append(taps)
        else:
            final = np.concatenate([values, values[-2::-1]])
    compensation = float.fromhex(re.search(r"droopCompensation = (\S+);", text)[1])
    return stages, final, compensation


def report(stages, final, grid_factor, compensation):
    passband = chain_response(stages, final, np.linspace(0, PASS_EDGE, 20000), compensation)
    ripple = 20 * np.log10(passband.max() / passband.min())
    plain = chain_response(stages, final, np.linspace(0, PASS_EDGE, 20000))
    print(f"passband 0 .. {PASS_EDGE} x RATE without the compensation: ripple"
          f" {20 * np.log10(plain.max() / plain.min()):.2e} dB")
    print(f"grid {grid_factor} x RATE, half-band stages: {[len(s) for s in stages]} taps,"
          f" final stage {len(final)} taps")
    print(f"passband 0 .. {PASS_EDGE} x RATE: ripple {ripple:.2e} dB")
    for edge in (FINAL_STOP_EDGE, STOP_EDGE):
        print(f"worst gain from {edge} x RATE up, every fold:"
              f" {stopband_worst(stages, final, grid_factor, edge):.1f} dB")


def main():
    stages, final = design()
    compensation = droop_compensation(GRID_FACTOR / 2 ** COMPENSATION_STAGE)
    report(stages, final, GRID_FACTOR, compensation)
    if "--write" in sys.argv:
        with open(TABLE, "w") as out:
            out.write(table_text(stages, final, compensation, quarter_cosine()))
        print("written", os.path.relpath(TABLE), "; read back:")
        report(*load_table()[:2], GRID_FACTOR, load_table()[2])


if __name__ == "__main__":
    main()
