"""gamtool's Touchstone conversions against scikit-rf.

Run by tests/gamtool/scikit_rf_test.cpp with the Python that has scikit-rf
(Debian's python3-scikit-rf), in a folder where gamtool and kelvor have done
their part; each command reads a manifest of tab-separated lines, prints a
line of figures a file and exits with 1 where a file disagrees.

  one-port MANIFEST   s1p, table, z0: kelvor's table of from-s1p's .GAM file
                      against Network.z (z0: the .GAM file's reference)
  port MANIFEST       sNp, port, gam, table, z0: the .GAM file's reflection
                      against s[:, N-1, N-1] of the file referred to z0 (the
                      port's own reference where the file gives it), and the
                      table against the impedance of that port
  variants MANIFEST   s1p, gam: a file that to-s1p wrote, read back by
                      scikit-rf, against the singles of the .GAM file

Single precision: a single has 24 bits, so a value rounded to one is off by
at most 2^-24 of itself; kelvor turns degrees into radians in singles (180
degrees become 3.1415939, 1.2e-6 too many) and prints 7 digits of R and X
(5e-7 of each).  A point's impedance Z = z0 (1 + G) / (1 - G) moves by
2 z0 dG / (1 - G)^2 when G does, which is large near an open circuit, so the
bound on the difference of Z is the rounding of G's magnitude and angle
carried through, plus the printing of R and X.
"""

import sys

import numpy

# Debian's scikit-rf 0.15 still names numpy's aliases that numpy 1.24 removed.
for alias, kind in (("complex", complex), ("float", float), ("int", int), ("bool", bool)):
    if alias not in numpy.__dict__:
        setattr(numpy, alias, kind)

import skrf  # noqa: E402

EPS = 2.0 ** -24


def manifest(path):
    with open(path, newline="") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


def table_rows(path):
    """The data lines of kelvor's table: frequency, R, X."""
    with open(path, "rb") as f:
        lines = f.read().decode("ascii").split("\r\n")
    return [tuple(float(v) for v in line.split(",")) for line in lines[2:] if line]


def gam_records(path):
    """z0 and the records of a .GAM file, as singles."""
    with open(path, "rb") as f:
        lines = [line for line in f.read().decode("ascii").split("\r\n") if line]
    z0 = numpy.float32(lines[0])
    return z0, [tuple(numpy.float32(v) for v in line.split(",")) for line in lines[1:]]


def impedance_bound(z, gamma, z0):
    """How far kelvor's Z of a point may be from the exact one."""
    dg = 40 * EPS * max(abs(gamma), EPS) * (1 + abs(numpy.angle(gamma)))
    carried = 2 * z0 * dg / max(abs(1 - gamma) ** 2, 1e-300)
    return carried + 2e-6 * (abs(z.real) + abs(z.imag)) + 1e-30


class Reported:
    """Prints the first few disagreements of a file."""

    def __init__(self):
        self.count = 0

    def __call__(self, text):
        self.count += 1
        if self.count <= 3:
            print(text)
        return False


def compare_table(name, f_hz, z_exact, z0, rows):
    """Largest relative difference of Z, and of |dZ| to its bound."""
    if len(rows) != len(f_hz):
        print(f"{name}: {len(rows)} rows for {len(f_hz)} points")
        return False
    worst_relative, worst_ratio, fine, report = 0.0, 0.0, True, Reported()
    for (f, r, x), fs, z in zip(rows, f_hz, z_exact):
        g = (z - z0) / (z + z0)  # the reflection the .GAM file holds
        if abs(f - fs / 1e6) > 5e-7 * abs(f) + 1e-30:
            fine = report(f"{name}: frequency {f} against {fs / 1e6}")
        dz = abs(complex(r, x) - z)
        if abs(z) > 1e-3:
            worst_relative = max(worst_relative, dz / abs(z))
        ratio = dz / impedance_bound(z, g, z0)
        worst_ratio = max(worst_ratio, ratio)
        if ratio > 1:
            fine = report(f"{name}: {f} MHz: kelvor {complex(r, x)}, scikit-rf {z}")
    print(f"{name}: {len(rows)} points, largest |dZ|/|Z| {worst_relative:.3g}, "
          f"largest |dZ| / bound {worst_ratio:.3g}")
    return fine


def one_port(path):
    fine = True
    for s1p, table, z0 in manifest(path):
        n = skrf.Network(s1p)
        z0 = float(z0)
        # Network.z: by power waves against the file's port impedances.
        fine &= compare_table(s1p, n.f, n.z[:, 0, 0], z0, table_rows(table))
    return fine


def subnetwork(n, port):
    """Port N of a network with every other port in its own reference."""
    k = port - 1
    return skrf.Network(frequency=n.frequency, s=n.s[:, k, k], z0=n.z0[:, k])


def port(path):
    fine = True
    for snp, port_text, gam, table, z0_text in manifest(path):
        n = skrf.Network(snp)
        one = subnetwork(n, int(port_text))
        z0, records = gam_records(gam)
        if z0_text != "-" and numpy.float32(z0_text) != z0:
            print(f"{snp}: the .GAM file's reference is {z0}, not {z0_text}")
            fine = False
        # Its reflection referred to the .GAM file's reference.
        referred = one.copy()
        referred.renormalize(float(z0))
        s = referred.s[:, 0, 0]
        worst, report = 0.0, Reported()
        for (f, m, a), sn, fs in zip(records, s, one.f):
            got = float(m) * numpy.exp(1j * numpy.deg2rad(float(a)))
            worst = max(worst, abs(got - sn) / max(abs(sn), 1e-6))
            if abs(got - sn) > 8 * EPS * max(abs(sn), 1) or numpy.float32(fs / 1e6) != f:
                fine = report(f"{snp} port {port_text}: {f} MHz: gamtool {got}, scikit-rf {sn}")
        if len(records) != len(s):
            print(f"{snp}: {len(records)} records for {len(s)} points")
            fine = False
        print(f"{snp} port {port_text}: largest |dS|/max(|S|, 1e-6) {worst:.3g}", end="; ")
        fine &= compare_table("table", one.f, one.z[:, 0, 0], float(z0), table_rows(table))
    return fine


def variants(path):
    fine = True
    for s1p, gam in manifest(path):
        n = skrf.Network(s1p)
        z0, records = gam_records(gam)
        s = n.s[:, 0, 0]
        if len(s) != len(records) or numpy.float32(n.z0[0, 0].real) != z0:
            print(f"{s1p}: {len(s)} points against {len(records)} records, z0 {n.z0[0, 0]}")
            fine = False
            continue
        worst, report = 0.0, Reported()
        for (f, m, a), sn, fs in zip(records, s, n.f):
            exact = float(m) * numpy.exp(1j * numpy.deg2rad(float(a)))
            worst = max(worst, abs(sn - exact) / max(abs(exact), 1e-30))
            # The frequency and the magnitude are the very singles, and S
            # is the same to the rounding of the magnitude and the angle: the
            # shortest text of an angle may be off by half its single's step.
            step = float(numpy.spacing(abs(a))) * numpy.pi / 180
            same = (numpy.float32(fs / 1e6) == f and numpy.float32(abs(sn)) == abs(m)
                    and abs(sn - exact) <= (2 * EPS + step) * max(abs(exact), 1e-30))
            if not same:
                fine = report(f"{s1p}: {f} {m} {a}: scikit-rf {fs} {sn}")
        print(f"{s1p}: {len(s)} points, largest |dS|/|S| {worst:.3g}")
    return fine


if __name__ == "__main__":
    command = {"one-port": one_port, "port": port, "variants": variants}[sys.argv[1]]
    sys.exit(0 if command(sys.argv[2]) else 1)
