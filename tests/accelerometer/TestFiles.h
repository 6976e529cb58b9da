#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

// A scratch directory removed with everything in it when the test ends.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "trevan-accel-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const
    {
        auto p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out)
            throw std::runtime_error("cannot write " + p.string());
        return p;
    }

private:
    std::filesystem::path path_;
};

// A sysfs IIO tree: a device directory with one file per attribute, as the kernel shows it
// (values followed by a newline).
class FakeIioDevice {
public:
    FakeIioDevice(const TempDir& root, std::string name) : root_(root), name_(std::move(name))
    {
        std::filesystem::create_directories(dir());
    }
    std::filesystem::path dir() const { return root_.path() / name_; }
    void set(const std::string& attribute, const std::string& value) const { root_.write(name_ + "/" + attribute, value + "\n"); }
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
