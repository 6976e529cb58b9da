#pragma once

#include "platform/sensors/AccelerometerSource.h"

// A device held still: every reading is the same vector, in g.
class ConstantAccelerometerSource : public AccelerometerSource {
public:
    ConstantAccelerometerSource(double x, double y, double z);

    UIAcceleration read() override;
    std::string describe() const override;

private:
    UIAcceleration value_;
};
