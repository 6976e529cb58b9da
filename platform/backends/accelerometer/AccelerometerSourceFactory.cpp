#include "platform/backends/accelerometer/AccelerometerSourceFactory.h"

#include "platform/backends/accelerometer/ConstantAccelerometerSource.h"
#include "platform/backends/accelerometer/IioAccelerometerSource.h"
#include "platform/backends/accelerometer/ReplayAccelerometerSource.h"
#include "platform/sensors/GamepadSource.h"

#include <array>
#include <iterator>
#include <stdexcept>

namespace {

using Options = AccelerometerSourceFactory::Options;
using Result = AccelerometerSourceFactory::Result;
using SourcePtr = std::unique_ptr<AccelerometerSource>;

enum class Argument {
    None,     // "gamepad"; "gamepad:..." is no form
    Optional, // "iio" or "iio:PATH"; "iio:" lacks its argument
    Required, // "replay:FILE"; "replay" and "replay:" lack it
    Parsed,   // "constant:X,Y,Z"; "constant" lacks it, "constant:" is parsed (and refused)
};

struct SourceKind {
    std::string_view name;
    Argument argument;
    std::string_view forms;     // in the list an unknown text is answered with
    std::string_view needs;     // what a missing argument is: "a file: replay:FILE"
    std::string_view usageForm; // --help's column of forms
    std::string_view usageText; // --help's explanation, lines separated by '\n'
    // Makes the source (null for "none"); `argument` is the text after the colon ("" without
    // one). Null for "auto", which tries the others.
    SourcePtr (*make)(const std::string& argument, const std::string& quotedText, const Options& options);
    // What `auto` takes from this kind, trying the kinds in the table's order: a source, or
    // null to pass it over; throws to pass it over with the reason (the first reason is told
    // with the source finally taken). Null: `auto` never takes this kind.
    SourcePtr (*automatic)(const Options& options);
};

SourcePtr makeIio(const std::string& argument, const std::string&, const Options& options)
{
    return std::make_unique<IioAccelerometerSource>(argument.empty() ? options.iioRoot
                                                                     : std::filesystem::path(argument));
}

SourcePtr automaticIio(const Options& options)
{
    if (!IioAccelerometerSource::find(options.iioRoot))
        throw std::runtime_error("no IIO accelerometer under " + options.iioRoot.string());
    // A broken sensor must not keep the app from starting with a stand-in: its reason is told.
    return std::make_unique<IioAccelerometerSource>(options.iioRoot);
}

// SDL's, through the program's provider (GamepadSource), so that this table links none of it.
SourcePtr makeGamepad(const std::string&, const std::string&, const Options&) { return GamepadSource::make(); }

SourcePtr makeKeyboard(const std::string&, const std::string&, const Options& options)
{
    if (!options.haveWindow || !options.makeKeyboardSource)
        throw std::runtime_error("accelerometer source 'keyboard' needs a window");
    auto keyboard = options.makeKeyboardSource();
    if (!keyboard)
        throw std::runtime_error("accelerometer source 'keyboard' is not available");
    return keyboard;
}

SourcePtr automaticKeyboard(const Options& options)
{
    return options.haveWindow && options.makeKeyboardSource ? options.makeKeyboardSource() : nullptr;
}

SourcePtr makeReplay(const std::string& argument, const std::string&, const Options&)
{
    return std::make_unique<ReplayAccelerometerSource>(argument);
}

SourcePtr makeConstant(const std::string& argument, const std::string& quotedText, const Options&)
{
    std::array<double, 3> v;
    try {
        v = ReplayAccelerometerSource::parseSample(argument);
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error("accelerometer source " + quotedText + ": " + e.what());
    }
    return std::make_unique<ConstantAccelerometerSource>(v[0], v[1], v[2]);
}

SourcePtr automaticConstant(const Options&)
{
    const auto* n = AccelerometerSourceFactory::kNeutral;
    return std::make_unique<ConstantAccelerometerSource>(n[0], n[1], n[2]);
}

SourcePtr makeNone(const std::string&, const std::string&, const Options&) { return nullptr; }

// The sources, in the order --help lists them and `auto` tries them.
const SourceKind kSourceKinds[] = {
    {"auto", Argument::None, "auto", "", "auto (default)",
     "an IIO accelerometer if there is one, else\n"
     "the keyboard in a window, else a device held\n"
     "at the neutral orientation",
     nullptr, nullptr},
    {"iio", Argument::Optional, "iio, iio:PATH", "a device directory: iio:PATH", "iio[:PATH]",
     "a Linux IIO accelerometer", makeIio, automaticIio},
    {"gamepad", Argument::None, "gamepad", "", "gamepad", "a game controller's motion sensor", makeGamepad, nullptr},
    {"keyboard", Argument::None, "keyboard", "", "keyboard", "simulated tilt from the arrow keys", makeKeyboard,
     automaticKeyboard},
    {"replay", Argument::Required, "replay:FILE", "a file: replay:FILE", "replay:FILE",
     "one x,y,z line (in g) per sample", makeReplay, nullptr},
    {"constant", Argument::Parsed, "constant:X,Y,Z", "a vector: constant:X,Y,Z (in g)", "constant:X,Y,Z",
     "a fixed vector in g", makeConstant, automaticConstant},
    {"none", Argument::None, "none", "", "none", "no samples, so nothing is sent", makeNone, nullptr},
};

constexpr std::size_t kUsageFormWidth = 17;

Result made(SourcePtr source, const std::string& note = {})
{
    Result r;
    r.description = source ? source->describe() + note : "none (no accelerometer samples)";
    r.source = std::move(source);
    return r;
}

Result automaticSource(const Options& options)
{
    std::string why;
    for (const auto& kind : kSourceKinds) {
        if (!kind.automatic)
            continue;
        try {
            if (auto source = kind.automatic(options))
                return made(std::move(source), why.empty() ? std::string() : " (" + why + ")");
        } catch (const std::runtime_error& e) {
            if (why.empty())
                why = e.what();
        }
    }
    throw std::logic_error("no accelerometer source can be had automatically");
}

std::string knownForms()
{
    std::string list;
    const std::size_t count = std::size(kSourceKinds);
    for (std::size_t i = 0; i < count; ++i)
        list += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::string(kSourceKinds[i].forms);
    return list;
}

} // namespace

Result AccelerometerSourceFactory::create(std::string_view text, const Options& options)
{
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const bool hasArgument = colon != std::string_view::npos;
    const std::string argument(hasArgument ? text.substr(colon + 1) : std::string_view{});
    const std::string quotedText = "'" + std::string(text) + "'";

    for (const auto& kind : kSourceKinds) {
        if (kind.name != name || (hasArgument && kind.argument == Argument::None))
            continue;
        const bool missing = kind.argument == Argument::Optional   ? hasArgument && argument.empty()
                             : kind.argument == Argument::Required ? argument.empty()
                             : kind.argument == Argument::Parsed   ? !hasArgument
                                                                   : false;
        if (missing)
            throw std::runtime_error("accelerometer source " + quotedText + " needs " + std::string(kind.needs));
        if (!kind.make)
            return automaticSource(options);
        return made(kind.make(argument, quotedText, options));
    }
    throw std::runtime_error("unknown accelerometer source " + quotedText + " (expected " + knownForms() + ")");
}

std::string AccelerometerSourceFactory::usage(std::size_t indent)
{
    std::string text;
    for (const auto& kind : kSourceKinds) {
        std::string form(kind.usageForm);
        form.resize(kUsageFormWidth, ' ');
        std::string_view lines = kind.usageText;
        for (bool first = true; !lines.empty(); first = false) {
            const std::size_t end = lines.find('\n');
            text += std::string(indent, ' ') + (first ? form : std::string(kUsageFormWidth, ' ')) +
                    std::string(lines.substr(0, end)) + "\n";
            lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
        }
    }
    return text;
}
