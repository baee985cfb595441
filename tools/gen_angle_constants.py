#!/usr/bin/env python3
"""Prints the constants of src/arith/sine_cosine.cpp: 2/pi to 320 bits, pi/2
to 127 bits and the leading Taylor coefficients as pairs of doubles.

    python3 tools/gen_angle_constants.py

pi comes from Machin's formula in Python's exact integers, with guard bits
far beyond the last one printed.
"""
from fractions import Fraction
import math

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


one = 1 << (BITS + GUARD)
pi = 4 * (4 * arctan_of_inverse(5, one) - arctan_of_inverse(239, one))  # pi * 2^(BITS+GUARD)
two_over_pi = (2 << (2 * (BITS + GUARD))) // pi >> (BITS + GUARD - 320)
half_pi = pi >> (BITS + GUARD - 125)  # pi/2 * 2^126

print("constexpr std::uint64_t kTwoOverPi[5] = {")
print("    " + ", ".join("0x%016X" % ((two_over_pi >> (64 * (4 - i))) & (2**64 - 1)) for i in range(5)) + "};")
print("constexpr u128 kHalfPi = u128{0x%016X} << 64 | 0x%016X;" % (half_pi >> 64, half_pi & (2**64 - 1)))
for n in (3, 5, 7, 4, 6):
    value = Fraction(1, math.factorial(n))
    hi = float(value)  # the nearest double
    lo = float(value - Fraction(hi))
    print("constexpr Double2 kInverse%dFactorial{%s, %s};" % (n, hi.hex(), lo.hex()))


def series(x, cosine):
    """sin x or cos x of a Fraction |x| < 1, far past 2^-70."""
    total, term, n = Fraction(0), (Fraction(1) if cosine else x), (0 if cosine else 1)
    while term != 0 and abs(term) > Fraction(1, 2**120):
        total += term
        term = -term * x * x / ((n + 1) * (n + 2))
        n += 2
    return total


def pair(value):
    """value as the nearest double and the nearest double to what is left."""
    hi = float(value)
    lo = float(value - Fraction(hi))
    return "%s, %s" % (hi.hex(), lo.hex())


# pi/256 in three parts for the reduction of small angles: 36 bits, 36 more,
# then the rest to the nearest double.
step_exact = Fraction(pi, 256 << (BITS + GUARD))
d1 = Fraction(int(step_exact * 2**42), 2**42)
d2 = Fraction(int((step_exact - d1) * 2**78), 2**78)
d3 = Fraction(float(step_exact - d1 - d2))
print("constexpr double kStep1 = %s, kStep2 = %s, kStep3 = %s;" % (float(d1).hex(), float(d2).hex(), float(d3).hex()))
print("constexpr double kStepsPerRadian = %s;" % float(1 / step_exact).hex())

print("// sin(i pi/256) and cos(i pi/256), i = 0 .. 127, each as a pair of doubles.")
print("constexpr Step kSteps[128] = {")
for i in range(128):
    x = i * step_exact
    print("    {%s, %s}," % (pair(series(x, False)), pair(series(x, True))))
print("};")
