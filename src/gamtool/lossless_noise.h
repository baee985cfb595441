// How negative kelvor's single-precision R can come out at a point that is
// lossless (|G| = 1) but for the rounding of its numbers to singles: the
// bound below which a negative R there is noise of the arithmetic, not a
// fault of the data.
#pragma once

namespace gamtool {

// |G| within this many units in the last place of 1 (below 1 a unit is
// 2^-24, above it 2^-23) counts as lossless.
inline constexpr int kLosslessUlps = 4;

// Whether the magnitude is 1 within kLosslessUlps.
bool is_lossless_magnitude(float magnitude);

// The largest -R that kelvor's computation can give at the point
// (reference impedance z0 > 0, the magnitude within kLosslessUlps of 1, the
// angle in radians as the computation rounds it); 0 for any other point.
double lossless_noise_bound(float z0, float magnitude, float angle_radians);

}  // namespace gamtool
