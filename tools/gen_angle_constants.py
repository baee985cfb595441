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
