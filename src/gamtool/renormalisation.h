// Reflection coefficients against other references, and the reflection at
// one port of a network given by its impedance or admittance matrix.  In
// doubles, pure.
//
// S is defined by power waves, as scikit-rf defines it (Kurokawa): at a port
// of reference impedance Zr, a = (V + Zr I)/(2 sqrt(Re Zr)) and
// b = (V - conj(Zr) I)/(2 sqrt(Re Zr)), so that a load Z reflects
// (Z - conj(Zr))/(Z + Zr).  For a real reference this is the usual
// (Z - R)/(Z + R); a reference without a positive real part defines no S.
#pragma once

#include <complex>
#include <vector>

namespace gamtool {

using Complex = std::complex<double>;

// The reflection s of a load measured against the reference `from`, as seen
// against the real reference `to`: Z = (s from + conj(from))/(1 - s), then
// (Z - to)/(Z + to), in one step that stays finite at s = 1.  False where
// from has no positive real part, or the load is -to (no reflection defined).
bool referred_to(Complex s, Complex from, double to, Complex& out);

// A square matrix of the network parameters of `ports` ports, row by row:
// element (i, j) at i * ports + j.
struct PortMatrix {
  unsigned ports = 0;
  std::vector<Complex> elements;
  Complex& at(unsigned i, unsigned j) { return elements[i * ports + j]; }
  const Complex& at(unsigned i, unsigned j) const { return elements[i * ports + j]; }
};

// The reflection at port n (0-based) of a network of impedance parameters z,
// each port referred to its real reference (references[i]): the S_nn of
// S = (Z - G)(Z + G)^-1, G = diag(references), which is the port's
// reflection with every other port terminated in its own reference.  Z in
// ohms against references in ohms, or both normalised (references of 1).
// False where Z + G is singular.
bool reflection_of_impedances(const PortMatrix& z, const std::vector<double>& references,
                              unsigned n, Complex& out);

// The same for admittance parameters y: S = (I - G Y)(I + G Y)^-1.
bool reflection_of_admittances(const PortMatrix& y, const std::vector<double>& references,
                               unsigned n, Complex& out);

}  // namespace gamtool
