// References changed by power waves, and the reflection at one port of a
// network of three ports, against closed forms.
#include "gamtool/renormalisation.h"

#include <gtest/gtest.h>

namespace gamtool::test {
namespace {

void expect_near(Complex got, Complex want) {
  EXPECT_NEAR(got.real(), want.real(), 1e-13 * std::max(1.0, std::abs(want))) << got;
  EXPECT_NEAR(got.imag(), want.imag(), 1e-13 * std::max(1.0, std::abs(want))) << got;
}

TEST(Renormalisation, PowerWavesToARealReference) {
  struct Case {
    Complex s, from;
    double to;
  };
  const Case cases[] = {
      {{0.2, -0.1}, 100, 50},           {0, 25, 50}, {1, 376, 50}, {{-0.3, 0.4}, {50, 50}, 75},
      {{0.5, 0.5}, {6.47, -0.006}, 50},
  };
  for (const Case& c : cases) {
    // Z by the power waves' definition, then its reflection against `to`.
    Complex got;
    ASSERT_TRUE(referred_to(c.s, c.from, c.to, got));
    if (c.s == 1.0) {
      EXPECT_EQ(got, 1.0);  // an open stays open
      continue;
    }
    const Complex z = (c.s * c.from + std::conj(c.from)) / (1.0 - c.s);
    expect_near(got, (z - c.to) / (z + c.to));
    // And back: the same S.
    Complex back;
    if (c.from.imag() == 0) {
      ASSERT_TRUE(referred_to(got, c.to, c.from.real(), back));
      expect_near(back, c.s);
    }
  }
  Complex out;
  EXPECT_FALSE(referred_to(0.5, {0, 29.25}, 50, out));  // no positive real part
  EXPECT_FALSE(referred_to(0.5, {-1, 0}, 50, out));
  EXPECT_FALSE(referred_to(-3, 50, 25, out));  // Z = -25 ohms
}

TEST(Renormalisation, ThreePortMatrices) {
  // Port 1's input impedance with ports 2 and 3 in their references:
  // Z11 - z_1r (Z_rr + G_r)^-1 z_r1, with the 2 by 2 inverse written out.
  PortMatrix z{3, {{40, 5}, {10, -2}, {3, 1}, {7, 0}, {60, 8}, {2, -3}, {1, 1}, {4, 2}, {35, -9}}};
  const std::vector<double> g = {50, 75, 25};
  const Complex a = z.at(1, 1) + g[1], b = z.at(1, 2), c = z.at(2, 1), d = z.at(2, 2) + g[2];
  const Complex det = a * d - b * c;
  const Complex x1 = (d * z.at(1, 0) - b * z.at(2, 0)) / det;
  const Complex x2 = (-c * z.at(1, 0) + a * z.at(2, 0)) / det;
  const Complex input = z.at(0, 0) - (z.at(0, 1) * x1 + z.at(0, 2) * x2);
  Complex s;
  ASSERT_TRUE(reflection_of_impedances(z, g, 0, s));
  expect_near(s, (input - g[0]) / (input + g[0]));
  // The same network by its admittances.
  PortMatrix y{3, std::vector<Complex>(9)};
  {
    // Y = Z^-1 by the adjugate.
    const auto m = [&z](unsigned i, unsigned j) { return z.at(i % 3, j % 3); };
    Complex determinant = 0;
    for (unsigned j = 0; j < 3; ++j)
      determinant += z.at(0, j) * (m(1, j + 1) * m(2, j + 2) - m(1, j + 2) * m(2, j + 1));
    for (unsigned i = 0; i < 3; ++i) {
      for (unsigned j = 0; j < 3; ++j) {
        y.at(j, i) =
            (m(i + 1, j + 1) * m(i + 2, j + 2) - m(i + 1, j + 2) * m(i + 2, j + 1)) / determinant;
      }
    }
  }
  Complex from_y;
  ASSERT_TRUE(reflection_of_admittances(y, g, 0, from_y));
  expect_near(from_y, s);
  // A singular Z + G.
  PortMatrix minus{2, {-50, 0, 0, -75}};
  EXPECT_FALSE(reflection_of_impedances(minus, {50, 75}, 1, s));
}

}  // namespace
}  // namespace gamtool::test
