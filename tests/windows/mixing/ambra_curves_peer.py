# ambra_curves_peer.py — reference curves of the Ambra graphs, computed with scipy.signal.
#
# Usage: ambra_curves_peer.py "<request> ..." <unused>, one request per ";"-separated item:
#   "reverb b0 b1 b2 a1 a2 g N f1 f2 ..."  prints "reverb <i> <seconds>" per frequency: the time
#       the loop gain g times |H(e^jw)| (H from scipy.signal.freqz) takes to fall 60 dB over a
#       loop of N samples at 48 kHz;
#   "shelf <corner Hz> <attenuation dB> <points> <height>"  prints "shelf <i> <y>" per point:
#       the screen height (0 dB at the top, -45 dB at the bottom) of the Q 0.707 analogue high
#       shelf whose gain far above the corner is the attenuation (scipy.signal.freqs), at
#       20 * 2^(10 i / points) Hz.
# Prints "NOSCIPY" and exits 0 when scipy is missing, else "DONE" at the end.
import math
import sys

try:
    import numpy as np
    from scipy.signal import freqs, freqz
except ImportError:
    print("NOSCIPY")
    sys.exit(0)


def reverb(fields):
    b0, b1, b2, a1, a2, g, n = (float(v) for v in fields[:7])
    hz = [float(v) for v in fields[7:]]
    _, h = freqz([b0, b1, b2], [1.0, a1, a2], worN=[2 * math.pi * f / 48000.0 for f in hz])
    for i, hv in enumerate(h):
        m = g * abs(hv)
        print("reverb", i, "%.7g" % (-3.0 * n / (math.log10(m) * 48000.0)))


def shelf(fields):
    corner, db = float(fields[0]), float(fields[1])
    points, height = int(fields[2]), int(fields[3])
    a = math.sqrt(10.0 ** (db / 20.0))
    k = math.sqrt(abs(a)) / 0.707
    # A (A s^2 + k s + 1) / (s^2 + k s + A), s normalised by the corner.
    w = np.array([20.0 * 2.0 ** (10.0 * i / points) for i in range(points)]) / corner
    _, h = freqs([a * a, a * k, a], [1.0, k, a], worN=w)
    for i, hv in enumerate(h):
        m = abs(hv)
        print("shelf", i, "%.4f" % (0.0 if m == 0 else height * 20.0 * math.log10(m) / -45.0))


def main():
    for item in sys.argv[1].split(";"):
        fields = item.split()
        if fields and fields[0] == "reverb":
            reverb(fields[1:])
        elif fields and fields[0] == "shelf":
            shelf(fields[1:])
    print("DONE")


if __name__ == "__main__":
    main()
