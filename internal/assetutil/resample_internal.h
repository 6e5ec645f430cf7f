#pragma once
// The pieces of the Catmull-Rom scaler shared inside the package: the kernel, the weights
// of one axis, the byte conversion and the two passes' inner loops.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace assetutil {

// One source coordinate's share of a scaled sample.
struct cropContribution {
  int coordinate = 0;  // source column or row
  double weight = 0;
};

// One scaled column or row: its range in the axis's contributions, last exclusive, and
// 1 / the sum of its weights.
struct cropSample {
  int first = 0, last = 0;
  double inverse = 0;
};

// The weights of the window's columns or rows.
struct cropAxis {
  std::vector<cropSample> samples;
  std::vector<cropContribution> contributions;
};

// The Catmull-Rom kernel (B = 0, C = 0.5) at t >= 0; support 2.
double catmullRom(double t);

// The weights of window [start, end) of an axis scaled from source length m to length n,
// as the whole-picture scaler has them.
cropAxis croppedAxis(int n, int m, int start, int end);

// A channel value in 0..1 (premultiplied, 16-bit scaled) as a byte.
std::uint8_t cropByte(double v);

// Inner loops. Pixels are four doubles (red, green, blue, alpha) on the 0..65535 scale.

// Widens count source pixels to doubles, premultiplying straight colour first.
void widenPremultiplied(const std::uint8_t* src, int count, double* out);
void widenStraight(const std::uint8_t* src, int count, double* out);

// out[j] = (sum over i < taps of row[start[j] + i] * weights[j * taps + i]) * inverse[j] / 65535
void horizontalPass(const double* row, const std::int32_t* start, const double* weights, const double* inverse,
                    int count, int taps, double* out);

// For each of width pixels j: the sum over i < taps of rows[i][j] * weights[i], colour
// limited to alpha, converted with cropByte of sum * inverse into out[j].
void verticalPass(const double* const* rows, const double* weights, int taps, double inverse, int width,
                  std::uint8_t* out);

// Makes the loops above use their portable build (true) or the fastest one the processor
// runs (false, the default); returns whether a processor-specific build is now in use.
// For tests that check both builds.
bool usePortablePasses(bool portable);

}  // namespace assetutil
