# normalizer_check.py — recomputes level, frequency and linear control positions from their formulas.
#
# Usage: normalizer_check.py RESULTS
# Each line of RESULTS is "<law> <direction> <input> <output>" as the C++ normalizers
# produced it; direction "n" is raw value -> position, "d" position -> raw value.
# Prints the mismatches and "checked <count>", and exits 1 when any line disagrees.
import math
import sys

# name: (kind, minimum, maximum, curve constant, decimals)
LAWS = {
    "fader": ("level", -90.0, 10.0, 80.0, 3),
    "meter": ("level", -90.0, 0.0, 80.0, None),
    "level42": ("level", -90.0, 50.0, 80.0, 3),
    "frequency": ("exponential", 20.0, 20000.0, None, None),
    "category6": ("exponential", 0.5, 100.0, None, None),
    "eqgain": ("linear", -20.0, 20.0, None, None),
    "delay": ("linear", 0.0, 1360.0, None, None),
    "pan": ("linear", -1.0, 1.0, None, None),
    "linearfrequency": ("linear", 20.0, 20000.0, None, None),
}

POSITION_TOLERANCE = 2e-5   # float32 evaluation of a 0..1 position
RELATIVE_TOLERANCE = 2e-5   # float32 evaluation of a raw value, relative to the range


def clamp(x, low, high):
    return low if x < low else high if x > high else x


def round_half_away(x, decimals):
    factor = 10.0 ** decimals
    y = x * factor
    n = math.floor(y + 0.5) if y >= 0 else -math.floor(0.5 - y)
    return n / factor


def position(law, raw):
    kind, low, high, k, _ = LAWS[law]
    if kind == "level":
        p = lambda v: 10.0 ** (v / k)
        return (p(clamp(raw, low, high)) - p(low)) / (p(high) - p(low))
    if kind == "exponential":  # no clamping
        return 0.0 if raw <= 0 else math.log(raw / low) / math.log(high / low)
    return (clamp(raw, low, high) - low) / (high - low)


def raw_value(law, pos):
    kind, low, high, k, decimals = LAWS[law]
    if kind == "level":
        p_low, p_high = 10.0 ** (low / k), 10.0 ** (high / k)
        value = k * math.log10(p_low + (p_high - p_low) * clamp(pos, 0.0, 1.0))
    elif kind == "exponential":
        value = low * (high / low) ** pos
    else:
        value = low + (high - low) * clamp(pos, 0.0, 1.0)
    return value, decimals


def check(line):
    law, direction, given, got = line.split()
    given, got = float(given), float(got)
    _, low, high, _, _ = LAWS[law]
    if direction == "n":
        expected = position(law, given)
        return abs(got - expected) <= POSITION_TOLERANCE, expected
    expected, decimals = raw_value(law, given)
    tolerance = RELATIVE_TOLERANCE * max(abs(high - low), abs(expected))
    if decimals is not None:
        # Float evaluation may land on the other side of a rounding point: allow one step.
        rounded = round_half_away(expected, decimals)
        ok = abs(got - rounded) <= tolerance or abs(got - expected) <= 10.0 ** -decimals
        return ok, rounded
    return abs(got - expected) <= tolerance, expected


def main():
    with open(sys.argv[1]) as results:
        lines = [line for line in results if line.strip()]
    failures = 0
    for line in lines:
        ok, expected = check(line)
        if not ok:
            failures += 1
            if failures <= 20:
                print("mismatch: %s (expected %.7g)" % (line.strip(), expected))
    print("checked %d" % len(lines))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
