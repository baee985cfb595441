// The sine and the cosine of a single angle in radians, each rounded once to
// the nearest double.  The program computes them itself: the tables then
// depend on no mathematics library of the system, and the program does not
// load one at start-up.
#pragma once

namespace kelvor {

struct SineCosine {
  double sine;
  double cosine;
};

//   requires |angle| < 2^31 (the computation refuses larger angles first)
// The sine and the cosine of a nonzero single are never halfway between two
// doubles, so "the nearest" is one value; sine_cosine(-0) is {-0, 1}.
SineCosine sine_cosine(float angle);

// The same by the slow method alone, 128-bit fixed point throughout.  The
// fast method falls back on it where its own error could change a rounding;
// the tests hold the two together.
SineCosine sine_cosine_exact(float angle);

// The relative error that sine_cosine_near keeps within, for each of the two.
inline constexpr double kNearSineCosineError = 0x1p-48;

// The sine and the cosine near enough for a caller that rounds what it makes
// of them to a single and can tell when that rounding would be in doubt
// (each within kNearSineCosineError of itself, with its sign), at a fraction
// of the cost of the nearest doubles.
//   requires |angle| < 2^31
SineCosine sine_cosine_near(float angle);

}  // namespace kelvor
