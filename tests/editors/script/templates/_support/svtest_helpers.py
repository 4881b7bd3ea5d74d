# svtest_helpers.py — a shared module the test templates import from the "_support" folder.


def seven_bit_pair(value):
    return [value & 0x7F, (value >> 7) & 0x7F]
