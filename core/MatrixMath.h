#pragma once

#include <cstdint>

// Column-major matrices of 32-bit floats: the cell in row r and column c of a matrix with
// R rows is at index r + R·c. A vector is a one-column matrix.

// output (m × p) = a (m × n) · b (n × p). Every product and sum is a float operation, the
// sum starting at 0 and taking its terms with k ascending. `output` must not overlap a or b.
void matMult(float* output, const float* a, const float* b, std::int32_t n, std::int32_t m, std::int32_t p);

// The 3 × 3 rotation by `angle` radians about `axis` (any non-zero length). Applied with
// matMult, it turns a vector about the axis by minus the angle (right-hand rule).
void rotMat(float* output, const float* axis, float angle);
