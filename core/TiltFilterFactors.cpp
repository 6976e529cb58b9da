#include "core/TiltFilterFactors.h"

#include <cmath>

TiltFilterFactors TiltFilterFactors::forInterval(double seconds)
{
    // Worked out in double and rounded once: at 0.05 s the exponent is exactly 1, so the
    // factors are exactly 0.75 and 0.25.
    const double keep = std::pow(kReferenceKeep, seconds / kReferenceInterval);
    return {static_cast<float>(1.0 - keep), static_cast<float>(keep)};
}
