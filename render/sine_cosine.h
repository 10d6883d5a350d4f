// Sine and cosine in plain double arithmetic, the same bits in every build and on every thread
// (the C libraries' versions differ between builds and follow the x87 control word).
#pragma once

namespace kv::render {

// Both of x (radians) at once; not-a-number or infinite x gives not-a-number for both.
void sine_cosine(double x, double* sine, double* cosine);

}  // namespace kv::render
