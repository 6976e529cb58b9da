// The program's command line: the input, cut at NUL bytes, is the argument list. A line that
// parses is taken as far as the program would take it before opening a window: the
// accelerometer source, for the forms that touch no device or file.
#include "core/CommandLine.h"
#include "fuzz/FuzzSupport.h"
#include "platform/backends/accelerometer/AccelerometerSourceFactory.h"

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto arguments = fuzzsupport::splitAtNul(data, size);
    if (size == 0)
        arguments.clear();
    const auto parsed = CommandLine::parse(arguments);
    if (!parsed.error.empty())
        return 0;
    const std::string& source = parsed.options.accelerometer;
    if (source.rfind("constant", 0) == 0 || source.rfind("none", 0) == 0 || source.rfind("keyboard", 0) == 0) {
        AccelerometerSourceFactory::Options options;
        options.iioRoot = "/nonexistent";
        try {
            auto result = AccelerometerSourceFactory::create(source, options);
            if (result.source)
                (void)result.source->read();
        } catch (const std::runtime_error& e) {
            if (!*e.what())
                std::abort(); // a refusal always says why
        }
    }
    return 0;
}
