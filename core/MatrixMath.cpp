/*
 * Multiplies matrices of any size and builds rotation matrices in the same cell order, so that one
 * can feed the other.
 */
#include "core/MatrixMath.h"

#include <cmath>

void matMult(float* output, const float* a, const float* b, std::int32_t n, std::int32_t m, std::int32_t p)
{
    for (std::int32_t i = 0; i < m; ++i) {
        for (std::int32_t j = 0; j < p; ++j) {
            float sum = 0.0f;
            for (std::int32_t k = 0; k < n; ++k)
                sum = sum + a[i + n * k] * b[k + n * j];
            // Stored while later cells still read a and b, so an overlap would change their input.
            output[i + m * j] = sum;
        }
    }
}

void rotMat(float* output, const float* axis, float angle)
{
    const float ax = axis[0], ay = axis[1], az = axis[2];
    const float length = std::sqrt((ax * ax + ay * ay) + az * az);
    // A zero axis would divide by zero here and fill the matrix with NaN.
    const float x = ax / length;
    const float y = ay / length;
    const float z = az / length;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float t = 1.0f - c;

    // A quarter turn about z gives cells 1 and 3 the values -1 and 1, so (1, 0, 0) becomes (0, -1,
    // 0).
    output[0] = x * x + (1.0f - x * x) * c;
    output[1] = (x * y) * t - z * s;
    output[2] = t * (x * z) + y * s;
    output[3] = (x * y) * t + z * s;
    output[4] = y * y + (1.0f - y * y) * c;
    output[5] = t * (y * z) - x * s;
    output[6] = t * (x * z) - y * s;
    output[7] = t * (y * z) + x * s;
    output[8] = z * z + (1.0f - z * z) * c;
}
