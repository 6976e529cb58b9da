// An IIO accelerometer's attribute files: the input, cut at NUL bytes, gives the contents of
// scale, offset, mount matrix, the three raw values, the name and a per-axis scale, in that
// order (a missing part leaves that file out). The source is opened and read.
#include "fuzz/FuzzSupport.h"
#include "platform/backends/accelerometer/IioAccelerometerSource.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzsupport::ScratchDir dir;
    static const char* const names[] = {"in_accel_scale", "in_accel_offset", "in_accel_mount_matrix",
                                        "in_accel_x_raw", "in_accel_y_raw",  "in_accel_z_raw",
                                        "name",           "in_accel_y_scale"};
    dir.clear();
    const auto device = dir / "iio:device0";
    std::filesystem::create_directory(device);
    const auto parts = fuzzsupport::splitAtNul(data, size);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (i < parts.size())
            fuzzsupport::writeFile(device / names[i], parts[i]);
        else if (i >= 3 && i <= 5)
            fuzzsupport::writeFile(device / names[i], "0\n");
    }
    std::optional<IioAccelerometerSource> source;
    try {
        source.emplace(dir.path());
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        try {
            (void)source->read();
        } catch (const std::runtime_error& e) {
            if (!*e.what())
                std::abort(); // a failed reading always says why
        }
    }
    (void)source->describe();
    return 0;
}
