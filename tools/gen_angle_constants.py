#!/usr/bin/env python3
"""Prints the constants of src/arith/sine_cosine.cpp: 2/pi to 320 bits, pi/2
to 127 bits, pi/256 in three parts and the table of the sines and cosines of
the steps of pi/256 as pairs of doubles.

    python3 tools/gen_angle_constants.py

pi comes from Machin's formula in Python's exact integers, with guard bits
far beyond the last one printed; the sines and cosines from their Taylor
series in exact fractions.
"""
from fractions import Fraction

GUARD = 64
BITS = 640


def arctan_of_inverse(x, one):
    """arctan(1/x) * one, each term truncated; the error is a few units."""
    total = term = one // x
    n, sign = 1, -1
    while term:
        term //= x * x
        total += sign * (term // (2 * n + 1))
        sign, n = -sign, n + 1
    return total


def series(x, cosine):
    """sin x or cos x of a Fraction |x| < 2, far past 2^-120."""
    total, term, n = Fraction(0), (Fraction(1) if cosine else x), (0 if cosine else 1)
    while term != 0 and abs(term) > Fraction(1, 2**160):
        total += term
        term = -term * x * x / ((n + 1) * (n + 2))
        n += 2
    return total


def pair(value):
    """value as the nearest double and the nearest double to what is left."""
    hi = float(value)  # Python rounds a Fraction to the nearest double
    lo = float(value - Fraction(hi))
    return "%s, %s" % (hi.hex(), lo.hex())


one = 1 << (BITS + GUARD)
pi_scaled = 4 * (4 * arctan_of_inverse(5, one) - arctan_of_inverse(239, one))  # pi * 2^(BITS+GUARD)
pi = Fraction(pi_scaled, one)
two_over_pi = (2 << (2 * (BITS + GUARD))) // pi_scaled >> (BITS + GUARD - 320)
half_pi = pi_scaled >> (BITS + GUARD - 125)  # pi/2 * 2^126

print("constexpr std::uint64_t kTwoOverPi[5] = {")
print("    " + ", ".join("0x%016X" % ((two_over_pi >> (64 * (4 - i))) & (2**64 - 1)) for i in range(5)) + "};")
print("constexpr u128 kHalfPi = u128{0x%016X} << 64 | 0x%016X;" % (half_pi >> 64, half_pi & (2**64 - 1)))

# pi/256 in three parts: to 2^-42 (36 bits at most), to 2^-78, then the rest
# to the nearest double; and 256/pi.
step = pi / 256
s1 = Fraction(int(step * 2**42), 2**42)
s2 = Fraction(int((step - s1) * 2**78), 2**78)
s3 = Fraction(float(step - s1 - s2))
print("constexpr double kStep1 = %s, kStep2 = %s, kStep3 = %s;" % (float(s1).hex(), float(s2).hex(), float(s3).hex()))
print("constexpr double kStepsPerRadian = %s;" % float(1 / step).hex())

print("// sin(i pi/256) and cos(i pi/256), i = 0 .. 127, each as a pair of doubles.")
print("constexpr Step kSteps[128] = {")
for i in range(128):
    print("    {%s, %s}," % (pair(series(i * step, False)), pair(series(i * step, True))))
print("};")
