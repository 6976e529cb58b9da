// A recorded-tilt file: any bytes as the file, then a few readings; and the same bytes as
// one sample's text (the form `constant:X,Y,Z` takes too).
#include "fuzz/FuzzSupport.h"
#include "platform/backends/accelerometer/ReplayAccelerometerSource.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::ScratchDir dir;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        for (double c : ReplayAccelerometerSource::parseSample(text))
            if (!std::isfinite(c) || std::fabs(c) > ReplayAccelerometerSource::kMaxMagnitude)
                std::abort();
    } catch (const std::invalid_argument& e) {
        if (!*e.what())
            std::abort(); // a refusal always says why
    }

    const auto file = dir / "tilt.csv";
    fuzzsupport::writeFile(file, text);
    try {
        ReplayAccelerometerSource source(file);
        for (int i = 0; i < 4; ++i)
            (void)source.read();
        (void)source.describe();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
