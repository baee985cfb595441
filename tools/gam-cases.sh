#!/usr/bin/env bash
# Writes a .GAM file of records across the edges of the computation and of
# number text, for comparing the tables of two builds: magnitudes from 0 to
# just below 1, angles around the axes and far beyond a turn, frequencies in
# fixed and exponent form, the other number forms, and last an open circuit,
# which ends the run with Overflow.
#
#   tools/gam-cases.sh FILE [RECORDS]
set -euo pipefail
out=${1:?usage: tools/gam-cases.sh FILE [RECORDS]}
records=${2:-20000}
awk -v n="$records" 'BEGIN {
  srand(1)
  ORS = "\r\n"
  print "50"
  split("0 .5 .999 .9999 .9999999 1E-30 .70710678 .3333333", mags, " ")
  split("0 90 -90 180 -180 270 360 720 45 1E-20 -1E-20 89.99999 1E10 -98.4 1.2E11", angles, " ")
  for (i = 1; i <= 8; i++) for (j = 1; j <= 15; j++)
    printf "%d, %s, %s\r\n", i * 15 + j, mags[i], angles[j]
  print "&H1F, .5, &O17"
  print "14.2#, .25!, 30%"
  print "1.5D3, 2D-1, -45"
  print "123456789, .5, 12abc"
  print "1E-7, .1, 1E9"
  for (k = 0; k < n; k++) {
    f = rand() * 10 ^ int(rand() * 12 - 4)
    m = (k % 3 == 0) ? 1 - rand() * 10 ^ -int(rand() * 7) : rand()
    a = (rand() - .5) * 10 ^ int(rand() * 6)
    printf "%.9g, %.9g, %.9g\r\n", f, m, a
  }
  print "999, 1, 0"
}' > "$out"
