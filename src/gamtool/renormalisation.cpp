#include "gamtool/renormalisation.h"

#include <algorithm>
#include <cmath>

namespace gamtool {

namespace {

bool is_finite(Complex v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }

// Solves a x = e_n by Gaussian elimination with partial pivoting; false
// where a is singular.
bool solve_unit(PortMatrix a, unsigned n, std::vector<Complex>& x) {
  const unsigned size = a.ports;
  x.assign(size, 0.0);
  x[n] = 1.0;
  for (unsigned column = 0; column < size; ++column) {
    unsigned pivot = column;
    for (unsigned row = column + 1; row < size; ++row) {
      if (std::abs(a.at(row, column)) > std::abs(a.at(pivot, column))) pivot = row;
    }
    if (a.at(pivot, column) == 0.0) return false;
    if (pivot != column) {
      for (unsigned j = 0; j < size; ++j) std::swap(a.at(pivot, j), a.at(column, j));
      std::swap(x[pivot], x[column]);
    }
    for (unsigned row = column + 1; row < size; ++row) {
      const Complex factor = a.at(row, column) / a.at(column, column);
      if (factor == 0.0) continue;
      for (unsigned j = column; j < size; ++j) a.at(row, j) -= factor * a.at(column, j);
      x[row] -= factor * x[column];
    }
  }
  for (unsigned row = size; row-- > 0;) {
    Complex sum = x[row];
    for (unsigned j = row + 1; j < size; ++j) sum -= a.at(row, j) * x[j];
    x[row] = sum / a.at(row, row);
  }
  return std::all_of(x.begin(), x.end(), is_finite);
}

}  // namespace

bool referred_to(Complex s, Complex from, double to, Complex& out) {
  if (!(from.real() > 0)) return false;
  // Z (1 - s) = s from + conj(from); the reflection against `to` is
  // (Z - to)/(Z + to), both sides times (1 - s).
  const Complex numerator = s * from + std::conj(from) - to * (1.0 - s);
  const Complex denominator = s * from + std::conj(from) + to * (1.0 - s);
  if (denominator == 0.0) return false;
  out = numerator / denominator;
  return is_finite(out);
}

bool reflection_of_impedances(const PortMatrix& z, const std::vector<double>& references,
                              unsigned n, Complex& out) {
  const double g = references[n];
  if (z.ports == 1) {
    out = (z.at(0, 0) - g) / (z.at(0, 0) + g);
    return is_finite(out);
  }
  // S_nn = e_n' (Z - G) x with (Z + G) x = e_n, which is 1 - 2 g_n x_n.
  PortMatrix sum = z;
  for (unsigned i = 0; i < z.ports; ++i) sum.at(i, i) += references[i];
  std::vector<Complex> x;
  if (!solve_unit(sum, n, x)) return false;
  out = 1.0 - 2.0 * g * x[n];
  return true;
}

bool reflection_of_admittances(const PortMatrix& y, const std::vector<double>& references,
                               unsigned n, Complex& out) {
  if (y.ports == 1) {
    const Complex gy = references[0] * y.at(0, 0);
    out = (1.0 - gy) / (1.0 + gy);
    return is_finite(out);
  }
  // S_nn = e_n' (I - G Y) x with (I + G Y) x = e_n, which is 2 x_n - 1.
  PortMatrix sum = y;
  for (unsigned i = 0; i < y.ports; ++i) {
    for (unsigned j = 0; j < y.ports; ++j) sum.at(i, j) *= references[i];
    sum.at(i, i) += 1.0;
  }
  std::vector<Complex> x;
  if (!solve_unit(sum, n, x)) return false;
  out = 2.0 * x[n] - 1.0;
  return true;
}

}  // namespace gamtool
