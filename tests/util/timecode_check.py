#!/usr/bin/env python3
# timecode_check.py — independent peer for the time-code and level text conversions.
#
# Prints one case per line, tab-separated: a kind, the inputs and the expected result,
# each computed here from the definitions (frame labels, SMPTE drop-frame numbering,
# printf rounding of single-precision levels) rather than from the C++ code. The C++
# test reads the lines and compares its own results.
import random
import re
import struct

RATE = 48000
FPS = {0: 48000, 1: 24, 2: 25, 3: 30, 4: 30, 5: 30, 6: 30}
DROP = {4, 6}
SLOWED = {3, 4}
SHORT_NAMES = {0: "Samples", 1: "24fps", 2: "25fps", 3: "29.97", 4: "29.97DF", 5: "30fps", 6: "30DF"}
RATE_CODE_FORMAT = {0: 5, 1: 3, 2: 6, 3: 4, 4: 1, 5: 2}
MINUS_INFINITY = "-oo"  # no GUI application in the test process

rng = random.Random(20240611)
out = []


def emit(*fields):
    out.append("\t".join(str(f) for f in fields))


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(x):
    return "%08x" % struct.unpack("<I", struct.pack("<f", x))[0]


# --- 30 fps frame counts ---------------------------------------------------------------

def frame_label(n):
    if n < 0:
        return ""
    return "%02d:%02d:%02d:%02d" % ((n // 108000) % 24, (n // 1800) % 60, (n // 30) % 60, n % 30)


for n in [0, 29, 30, 1799, 1800, 107999, 108000, 2591999, 2592000, -1, -30] + [
        rng.randrange(0, 5000000) for _ in range(40)]:
    emit("F2T", n, frame_label(n))

for _ in range(40):
    h, m, s, f = rng.randrange(0, 300), rng.randrange(0, 100), rng.randrange(0, 100), rng.randrange(0, 300)
    sep = rng.choice([":", " ", "h ", "/", ".", ";"])
    lead = rng.choice(["", " ", "   "])
    text = "%s%02d%s%02d%s%02d%s%02d" % (lead, h, sep, m, sep, s, sep, f)
    emit("T2F", text, (h % 256) * 108000 + (m % 256) * 1800 + (s % 256) * 30 + (f % 256))


# --- SMPTE <-> samples -----------------------------------------------------------------

def dropped_labels(total_minutes):
    # Two labels skipped at the start of every minute except each tenth.
    return 2 * (total_minutes - total_minutes // 10)


def smpte_to_samples(fmt, h, m, s, f, u):
    if fmt == 0:
        return ((h * 60 + m) * 60 + s) * RATE + f + u // 100
    r = FPS[fmt]
    frames = ((h * 60 + m) * 60 + s) * r + f
    if fmt in DROP:
        frames -= dropped_labels(h * 60 + m)
    samples = (frames * RATE + u * RATE // 100) // r
    if fmt in SLOWED:
        samples = samples * 1000 // 999
    return samples


def label_of_frame(q):
    # Standard drop-frame numbering: real frame q -> label count with skipped labels.
    d, rem = divmod(q, 17982)
    if rem < 2:
        return q + 18 * d
    return q + 18 * d + 2 * ((rem - 2) // 1798)


def samples_to_smpte(samples, fmt):
    if fmt == 0:
        secs, f = divmod(samples, RATE)
        return secs // 3600, (secs // 60) % 60, secs % 60, f, 0
    r = FPS[fmt]
    if fmt in SLOWED:
        samples = samples * 999 // 1000
    k = RATE // r
    q, rem = divmod(samples, k)
    u = ((rem + k // 200) * 100) // k
    carry = 0
    if u >= 100:
        u -= 100
        carry = 1
    label = q + carry
    if fmt in DROP:
        label = label_of_frame(label)
    secs, f = divmod(label, r)
    return secs // 3600, (secs // 60) % 60, secs % 60, f, u


for fmt in range(7):
    for _ in range(25):
        h, m, s = rng.randrange(0, 140), rng.randrange(0, 60), rng.randrange(0, 60)
        f = rng.randrange(0, FPS[fmt])
        u = rng.randrange(0, 100)
        emit("S2T", fmt, h, m, s, f, u, smpte_to_samples(fmt, h, m, s, f, u))
    picks = [0, 1, 1599, 1600, 47999, 48000, 2880000, 2876800, 172799999, 172800000]
    picks += [rng.randrange(0, 140 * 3600 * RATE) for _ in range(25)]
    for samples in picks:
        emit("T2S", samples, fmt, *samples_to_smpte(samples, fmt))


# --- Sample-time display text ------------------------------------------------------------

def sample_text(fmt, value):
    if value == 2 ** 63 - 1:
        return ""
    sign = "-" if value < 0 else ""
    h, m, s, f, u = samples_to_smpte(abs(value), fmt)
    if fmt == 0:
        return "%s%02d:%02d:%02d.%05d" % (sign, h, m, s, f)
    sep = ";" if fmt in DROP else ":"
    return "%s%02d%s%02d%s%02d%s%02d.%02d" % (sign, h, sep, m, sep, s, sep, f, u)


for fmt in range(7):
    # Beyond about 149 hours the drop-frame renumbering of the system departs from the
    # textbook rule, so the extreme count is compared at the other formats only.
    extremes = [2 ** 63 - 1] + ([] if fmt in DROP else [-(2 ** 63)])
    for samples in [0, 48000, -48000, 2880000, -28800000] + extremes + [
            rng.randrange(-100 * 3600 * RATE, 100 * 3600 * RATE) for _ in range(15)]:
        emit("SN", fmt, samples, sample_text(fmt, samples))

for fmt in range(7):
    r = FPS[fmt]
    for _ in range(15):
        h, m, s = rng.randrange(0, 140), rng.randrange(0, 60), rng.randrange(0, 60)
        f, u = rng.randrange(0, r), rng.randrange(0, 100)
        negative = rng.random() < 0.3
        sep = rng.choice([":", ";", " "])
        form = rng.randrange(5)
        if fmt == 0:
            if form == 0:
                text, fields = "%d%s%d%s%d.%d" % (h, sep, m, sep, s, f), (h, m, s, f, 0)
            elif form == 1:
                text, fields = "%d%s%d.%d" % (m, sep, s, f), (0, m, s, f, 0)
            elif form == 2:
                text, fields = "%d.%d" % (s, f), (0, 0, s, f, 0)
            elif form == 3:
                text, fields = "%d" % s, (0, 0, s, 0, 0)
            else:
                text, fields = "%d%s%d" % (m, sep, s), (0, m, s, 0, 0)
        else:
            if form == 0:
                text, fields = "%d%s%02d%s%02d%s%02d.%02d" % (h, sep, m, sep, s, sep, f, u), (h, m, s, f, u)
            elif form == 1:
                text, fields = "%d%s%d" % (m, sep, s), (0, m, s, 0, 0)
            elif form == 2:
                text, fields = "%d%s%d.%02d" % (s, sep, f, u), (0, 0, s, f, u)
            elif form == 3:
                text, fields = "%d.%02d" % (f, u), (0, 0, 0, f, u)
            else:
                text, fields = "%d" % s, (0, 0, s, 0, 0)
        samples = smpte_to_samples(fmt, *fields)
        if negative:
            text, samples = "-" + text, -samples
        emit("SD", fmt, text, samples)


# --- Packed SMPTE display text -------------------------------------------------------------

for _ in range(30):
    h, m, s, f, code = rng.randrange(0, 128), rng.randrange(0, 64), rng.randrange(0, 64), rng.randrange(0, 32), \
        rng.randrange(0, 32)
    drop = rng.random() < 0.5
    packed = (h << 25) | (m << 19) | (s << 13) | (f << 8) | (code << 3) | (4 if drop else 0)
    packed = packed - (1 << 32) if packed >= (1 << 31) else packed
    sep = ";" if drop else ":"
    name = SHORT_NAMES[RATE_CODE_FORMAT.get(code, 5)]
    emit("PN", packed, "%02d%s%02d%s%02d.%02d (%s)" % (h, sep, m, sep, s, f, name))


# --- Level texts ---------------------------------------------------------------------------

def signed_level_text(x):
    if x <= -90.0:
        return MINUS_INFINITY
    return ("+" if x > 0 else "") + "%.1fdB" % x


def plain_level_text(x):
    return "-inf" if x <= -90.0 else "%.1fdB" % x


levels = [-120.0, -90.0, -89.96, -89.94, -60.0, -6.0, -0.04, 0.0, 0.04, 0.05, 0.15, 0.25, 6.0, 10.0, 49.95, 60.0]
levels += [rng.uniform(-100.0, 55.0) for _ in range(40)]
for value in levels:
    x = f32(value)
    emit("LN", f32_bits(x), signed_level_text(x))
    emit("CN", f32_bits(x), plain_level_text(x))

NUMBER = re.compile(r"^[ \t\n\v\f\r]*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


def atof(text):
    match = NUMBER.match(text)
    return float(match.group(0)) if match else 0.0


def clamp(x, low, high):
    return low if x < low else (high if x > high else x)


typed = ["6", "+6", "+60", "-100", "0", "-0", "12.5", "+12.5", " 3", "3 +", "+ 3", "dB", "-6dB", "1e1", ".5", "+.5"]
for _ in range(40):
    value = rng.uniform(-120.0, 120.0)
    typed.append(rng.choice(["%d", "+%d", "%.1f", "+%.2fdB", " %.3f", "%.1f +"]) % (abs(value) if rng.random() < 0.7
                                                                                    else value))
for text in typed:
    # Decibel display text: a leading "+" keeps a positive level, -90 .. +50.
    x = f32(atof(text))
    if not text.startswith("+") and x > 0:
        x = -x
    emit("LD", text, f32_bits(clamp(x, -90.0, 50.0)))
    # Category level text: base parse clamped to +-100, then the cut unless "+" appears anywhere.
    y = f32(clamp(f32(atof(text.strip())), -100.0, 100.0))
    if y > 0 and "+" not in text:
        y = -y
    emit("CD", text, f32_bits(clamp(y, -90.0, 10.0)))

print("\n".join(out))
