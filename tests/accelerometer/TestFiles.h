#pragma once

#include "platform/sensors/AccelerometerSource.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

using testsupport::TempDir;

// Why a source's read fails; empty when it gives a reading.
inline std::string readFailure(AccelerometerSource& source)
{
    try {
        source.read();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

// A sysfs IIO tree: a device directory with one file per attribute, as the kernel shows it
// (values followed by a newline).
class FakeIioDevice {
public:
    FakeIioDevice(const TempDir& root, std::string name) : root_(root), name_(std::move(name))
    {
        std::filesystem::create_directories(dir());
    }
    std::filesystem::path dir() const { return root_.path() / name_; }
    void set(const std::string& attribute, const std::string& value) const
    {
        root_.write(name_ + "/" + attribute, value + "\n");
    }
    void remove(const std::string& attribute) const { std::filesystem::remove(dir() / attribute); }
    void setRaw(long x, long y, long z) const
    {
        set("in_accel_x_raw", std::to_string(x));
        set("in_accel_y_raw", std::to_string(y));
        set("in_accel_z_raw", std::to_string(z));
    }

private:
    const TempDir& root_;
    std::string name_;
};
