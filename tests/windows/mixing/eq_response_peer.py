# eq_response_peer.py — screen heights of analogue EQ band responses, computed with scipy.signal.freqs.
#
# Usage: eq_response_peer.py "<points> <height> <type>,<level dB>,<frequency Hz>,<q> ..." <unused>
# Prints one line per band and point: "<band> <point> <magnitude y> <phase y>", then "DONE";
# "NOSCIPY" alone (exit 0) when scipy is missing.
# Point i lies at 20 * 2^(10 i / points) Hz; 0 dB and 0 degrees are at mid-height, +-20 dB
# and +-180 degrees at the edges; a zero magnitude draws at mid-height and a response with a
# real part of exactly 0 counts as 0 degrees.
import math
import sys

try:
    import numpy as np
    from scipy.signal import freqs
except ImportError:
    print("NOSCIPY")
    sys.exit(0)


def prototype(kind, level, q):
    """Numerator and denominator of the normalised (f0 = 1) analogue band, or None when flat."""
    a = 10.0 ** (level / 40.0)
    a2 = a * a
    r = math.sqrt(a)
    table = {
        3: ([a2], [1, 1 / q, 1]),                          # low pass
        4: ([a2, 0, 0], [1, 1 / q, 1]),                    # high pass
        6: ([a2 / q, 0], [1, 1 / q, 1]),                   # band pass
        7: ([a2, 0, a2], [1, 1 / q, 1]),                   # notch
        8: ([1, a / q, 1], [1, 1 / (a * q), 1]),           # parametric
        9: ([a, a * r / q, a * a], [a, r / q, 1]),         # low shelf
        10: ([a * a, a * r / q, a], [1, r / q, a]),        # high shelf
        11: ([a2], [1, 1]),                                # first-order low pass
        12: ([a2, 0], [1, 1]),                             # first-order high pass
    }
    return table.get(kind)


def main():
    fields = sys.argv[1].split()
    points, height = int(fields[0]), int(fields[1])
    half = height / 2.0
    for band, spec in enumerate(fields[2:]):
        kind, level, f0, q = spec.split(",")
        proto = prototype(int(kind), float(level), float(q))
        w = np.array([20.0 * 2.0 ** (10.0 * i / points) for i in range(points)]) / float(f0)
        if proto is None:
            h = np.ones(points, dtype=complex)
        else:
            _, h = freqs(proto[0], proto[1], worN=w)
        for i, hv in enumerate(h):
            m = abs(hv)
            u = 0.0 if m == 0 else min(max(-half * math.log10(m), -half), half)
            phase = math.atan2(hv.imag, hv.real) if hv.real != 0 else 0.0
            print(band, i, "%.4f" % (half + u), "%.4f" % (half - phase * half / math.pi))
    print("DONE")


if __name__ == "__main__":
    main()
