# The awk script of the end-to-end comparison: the same table as kelvor in plain double arithmetic,
# printed with 7 significant digits.
#   awk -f convert.awk < BENCH.GAM > AWK.TXT
BEGIN {
  RS = "\r\n"
  FS = "[ ,]+"
  factor = 0.0174533
  printf "\"Freq MHz\",\"R ohms\",\"X ohms\"\r\n\r\n"
}
NR == 1 { z0 = $1 + 0; next }
NF >= 3 {
  a = $3 * factor
  gr = cos(a) * $2
  gi = sin(a) * $2
  nr = (gr + 1) * z0
  ni = z0 * gi
  dr = 1 - gr
  di = -gi
  d = dr * dr + di * di
  printf "%.7g,%.7g,%.7g\r\n", $1, (nr * dr + ni * di) / d, (ni * dr - nr * di) / d
}
