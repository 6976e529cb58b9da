#include "platform/backends/accelerometer/AccelerometerSourceFactory.h"

#include "platform/backends/accelerometer/ConstantAccelerometerSource.h"
#include "platform/backends/accelerometer/GamepadAccelerometerSource.h"
#include "platform/backends/accelerometer/IioAccelerometerSource.h"
#include "platform/backends/accelerometer/ReplayAccelerometerSource.h"

#include <stdexcept>

namespace {

using Result = AccelerometerSourceFactory::Result;

Result failure(std::string message)
{
    Result r;
    r.error = std::move(message);
    return r;
}

Result success(std::unique_ptr<AccelerometerSource> source, std::string note = {})
{
    Result r;
    r.description = source->describe() + note;
    r.source = std::move(source);
    return r;
}

const char* const kForms = "auto, none, iio, iio:PATH, replay:FILE, constant:X,Y,Z, gamepad or keyboard";

Result autoSource(const AccelerometerSourceFactory::Options& options)
{
    std::string why;
    if (IioAccelerometerSource::find(options.iioRoot)) {
        try {
            return success(std::make_unique<IioAccelerometerSource>(options.iioRoot));
        } catch (const std::runtime_error& e) {
            // A broken sensor must not keep the app from starting with a stand-in.
            why = e.what();
        }
    } else {
        why = "no IIO accelerometer under " + options.iioRoot.string();
    }
    if (options.haveWindow && options.makeKeyboardSource)
        if (auto keyboard = options.makeKeyboardSource())
            return success(std::move(keyboard), " (" + why + ")");
    const auto* n = AccelerometerSourceFactory::kNeutral;
    return success(std::make_unique<ConstantAccelerometerSource>(n[0], n[1], n[2]), " (" + why + ")");
}

} // namespace

Result AccelerometerSourceFactory::create(std::string_view text, const Options& options)
{
    const std::size_t colon = text.find(':');
    const std::string_view kind = text.substr(0, colon);
    const bool hasArgument = colon != std::string_view::npos;
    const std::string argument(hasArgument ? text.substr(colon + 1) : std::string_view{});
    const std::string quotedText = "'" + std::string(text) + "'";

    if (kind == "auto" && !hasArgument)
        return autoSource(options);

    if (kind == "none" && !hasArgument) {
        Result r;
        r.description = "none (no accelerometer samples)";
        return r;
    }

    if (kind == "constant") {
        if (!hasArgument)
            return failure("accelerometer source 'constant' needs a vector: constant:X,Y,Z (in g)");
        std::string error;
        auto v = ReplayAccelerometerSource::parseSample(argument, error);
        if (!v)
            return failure("accelerometer source " + quotedText + ": " + error);
        return success(std::make_unique<ConstantAccelerometerSource>((*v)[0], (*v)[1], (*v)[2]));
    }

    try {
        if (kind == "replay") {
            if (argument.empty())
                return failure("accelerometer source " + quotedText + " needs a file: replay:FILE");
            return success(std::make_unique<ReplayAccelerometerSource>(argument));
        }
        if (kind == "iio") {
            if (hasArgument && argument.empty())
                return failure("accelerometer source " + quotedText + " needs a device directory: iio:PATH");
            return success(std::make_unique<IioAccelerometerSource>(hasArgument ? std::filesystem::path(argument)
                                                                                : options.iioRoot));
        }
    } catch (const std::runtime_error& e) {
        return failure(e.what());
    }

    if (kind == "gamepad" && !hasArgument)
        return success(std::make_unique<GamepadAccelerometerSource>());

    if (kind == "keyboard" && !hasArgument) {
        if (!options.haveWindow || !options.makeKeyboardSource)
            return failure("accelerometer source 'keyboard' needs a window");
        auto keyboard = options.makeKeyboardSource();
        if (!keyboard)
            return failure("accelerometer source 'keyboard' is not available");
        return success(std::move(keyboard));
    }

    return failure("unknown accelerometer source " + quotedText + " (expected " + kForms + ")");
}
