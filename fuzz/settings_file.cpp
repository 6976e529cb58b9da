// The settings file as the store reads it at start: any bytes, then every kind of read the
// application makes, then a save of what was read.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NSUserDefaults.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::ScratchDir dir;
    dir.clear();
    const auto file = dir / "defaults.json";
    fuzzsupport::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size));

    Log log;
    log.setSink([](const std::string&) {});
    NSUserDefaults d(file, nullptr, &log);
    d.registerDefaults({{"touch_x", 0.5f}, {"touch_y", 0.5f}});
    for (const char* key : {"touch_x", "touch_y", "tilt_hold_x", "tilt_hold_y"})
        (void)d.floatForKey(key);
    for (const char* key : {"tilt_hold", "auto_hold", "auto_center_x", "auto_center_y"})
        (void)d.boolForKey(key);
    (void)d.integerForKey("hostPort");
    if (auto host = d.stringForKey("hostAddress"))
        d.setObjectForKey(*host, "hostAddress");
    const auto matrix = d.objectForKey("tiltTransformMatrix");
    if (matrix.is_array() && matrix.size() == 9)
        for (const auto& cell : matrix)
            if (cell.is_number())
                (void)cell.get<float>();
    // A save rewrites everything that was loaded.
    d.setIntegerForKey(d.integerForKey("hostPort"), "hostPort");
    d.synchronize();
    return 0;
}
