/*
 * Returns the vector given at construction unchanged at each reading; the description prints it
 * with %g, so (0, -0.7071, -0.7071) keeps just those digits.
 */
#include "platform/backends/accelerometer/ConstantAccelerometerSource.h"

#include <cstdio>

ConstantAccelerometerSource::ConstantAccelerometerSource(double x, double y, double z)
{
    value_.x = x;
    value_.y = y;
    value_.z = z;
}

UIAcceleration ConstantAccelerometerSource::read() { return value_; }

std::string ConstantAccelerometerSource::describe() const
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "constant vector (%g, %g, %g) g", value_.x, value_.y, value_.z);
    return buf;
}
