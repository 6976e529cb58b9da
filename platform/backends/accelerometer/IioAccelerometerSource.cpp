/*
 * Finds an accelerometer's sysfs directory, loads its calibration and turns raw counts into g in
 * the device axes. The constructor settles on a directory, directly or through find(), then reads
 * scales, offsets, mount matrix and name through helpers that return nullopt and an error text; it
 * throws for each of these failures except a missing name. read() depends on the paths and
 * calibration stored then, and applies offset, scale, matrix and sign in that order.
 */
#include "platform/backends/accelerometer/IioAccelerometerSource.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kAxes[3] = {"x", "y", "z"};

// All three axes must be there. The error_code overload of exists() does not throw, so a path that
// cannot be examined counts as absent.
bool hasRawFiles(const fs::path& dir)
{
    std::error_code ec;
    for (const char* axis : kAxes)
        if (!fs::exists(dir / (std::string("in_accel_") + axis + "_raw"), ec))
            return false;
    return true;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::strchr(" \t\r\n", s.front()))
        s.remove_prefix(1);
    while (!s.empty() && std::strchr(" \t\r\n", s.back()))
        s.remove_suffix(1);
    return s;
}

// A sysfs attribute is at most a page; anything longer is not an attribute we understand.
// nullopt with `error` set when the file cannot be opened or read. Attributes are regular
// files: anything else (a FIFO that never answers, a device) is refused without waiting on
// it, so that a strange tree cannot stall the sample clock.
std::optional<std::string> readAttribute(const std::string& path, std::string& error)
{
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that fstat below gets
    // to see the file's type.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + " is not a regular file";
        return std::nullopt;
    }
    char buf[4096];
    ssize_t n;
    do
        n = ::read(fd, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    // close() may overwrite errno, so the read's own error is kept for the message.
    int readErrno = errno;
    ::close(fd);
    if (n < 0) {
        error = "cannot read " + path + ": " + std::strerror(readErrno);
        return std::nullopt;
    }
    return std::string(buf, static_cast<size_t>(n));
}

std::optional<double> parseNumber(std::string_view text)
{
    text = trim(text);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so `end` must reach the end of the
    // text: "12abc" is refused. It also accepts "inf" and "nan", which isfinite turns away;
    // callers can count on a finite number.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> readNumber(const std::string& path, std::string& error)
{
    auto text = readAttribute(path, error);
    if (!text)
        return std::nullopt;
    auto v = parseNumber(*text);
    if (!v) {
        // At most 40 bytes of the text go into the message, which could otherwise carry a whole
        // page.
        std::string shown(trim(*text).substr(0, 40));
        error = path + ": '" + shown + "' is not a number";
    }
    return v;
}

// The first of the candidate attributes that exists; the empty string when none does.
std::string firstExisting(const fs::path& dir, std::initializer_list<std::string> names)
{
    std::error_code ec;
    for (const auto& name : names)
        if (fs::exists(dir / name, ec))
            return (dir / name).string();
    return {};
}

// "a, b, c; d, e, f; g, h, i": rows separated by ';', values by ','.
std::optional<std::array<double, 9>> parseMountMatrix(std::string_view text)
{
    std::array<double, 9> m{};
    text = trim(text);
    std::size_t cell = 0;
    std::size_t rowStart = 0;
    for (int row = 0; row < 3; ++row) {
        std::size_t rowEnd = text.find(';', rowStart);
        // The two sides are equal just in the bad cases: rows 0 and 1 need a ';' after them, row 2
        // must have none. "1,0,0;0,1,0" fails at row 1, and a ';' after the third row fails at row
        // 2. The commas within a row follow the same rule.
        if ((row < 2) == (rowEnd == std::string_view::npos))
            return std::nullopt; // too few or too many rows
        std::string_view rowText =
            text.substr(rowStart, rowEnd == std::string_view::npos ? std::string_view::npos : rowEnd - rowStart);
        std::size_t valueStart = 0;
        for (int col = 0; col < 3; ++col) {
            std::size_t comma = rowText.find(',', valueStart);
            if ((col < 2) == (comma == std::string_view::npos))
                return std::nullopt;
            auto v = parseNumber(rowText.substr(valueStart, comma == std::string_view::npos ? std::string_view::npos
                                                                                            : comma - valueStart));
            if (!v)
                return std::nullopt;
            m[cell++] = *v;
            // After the last column `comma` is npos and this wraps to 0, but the loop ends there
            // and the value is not used. The same goes for rowStart after the last row.
            valueStart = comma + 1;
        }
        rowStart = rowEnd + 1;
    }
    return m;
}

} // namespace

std::optional<fs::path> IioAccelerometerSource::find(const fs::path& root)
{
    std::error_code ec;
    std::vector<fs::path> candidates;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        candidates.push_back(it->path());
    // Directory order is unspecified, so sorting makes the choice repeatable. The order is by
    // characters, not by number: "iio:device10" comes before "iio:device2".
    std::sort(candidates.begin(), candidates.end());
    for (const auto& dir : candidates)
        if (fs::is_directory(dir, ec) && hasRawFiles(dir))
            return dir;
    return std::nullopt;
}

IioAccelerometerSource::IioAccelerometerSource(const fs::path& path)
{
    // The path is tried as a device before it is searched as a root, so naming a device directory
    // picks exactly that one.
    if (hasRawFiles(path)) {
        device_ = path;
    } else if (auto found = find(path)) {
        device_ = *found;
    } else {
        std::error_code ec;
        if (!fs::is_directory(path, ec))
            throw std::runtime_error("no IIO accelerometer: " + path.string() + " is not a directory");
        throw std::runtime_error("no IIO accelerometer under " + path.string() +
                                 " (no device with in_accel_x_raw, in_accel_y_raw and in_accel_z_raw)");
    }

    std::string error;
    for (int i = 0; i < 3; ++i) {
        const std::string axis = kAxes[i];
        rawPaths_[i] = (device_ / ("in_accel_" + axis + "_raw")).string();

        // An axis's own scale wins over the shared one, and the offset below is chosen the same
        // way.
        std::string scalePath = firstExisting(device_, {"in_accel_" + axis + "_scale", "in_accel_scale"});
        if (scalePath.empty())
            throw std::runtime_error("IIO accelerometer " + device_.string() + " has no in_accel_" + axis +
                                     "_scale or in_accel_scale");
        auto scale = readNumber(scalePath, error);
        if (!scale)
            throw std::runtime_error(error);
        // A zero scale would make the axis read 0 whatever the sensor says, and a negative one
        // would reverse it.
        if (!(*scale > 0))
            throw std::runtime_error(scalePath + ": the scale must be positive");
        scale_[i] = *scale;

        std::string offsetPath = firstExisting(device_, {"in_accel_" + axis + "_offset", "in_accel_offset"});
        // Offsets are optional: without a file, offset_ keeps its initial 0. A file that exists
        // but does not hold a number is still an error.
        if (!offsetPath.empty()) {
            auto offset = readNumber(offsetPath, error);
            if (!offset)
                throw std::runtime_error(error);
            offset_[i] = *offset;
        }
    }

    std::string matrixPath = firstExisting(device_, {"in_accel_mount_matrix", "mount_matrix"});
    // Without a matrix file mount_ stays the identity, so the sensor axes are taken as the device
    // axes.
    if (!matrixPath.empty()) {
        auto text = readAttribute(matrixPath, error);
        if (!text)
            throw std::runtime_error(error);
        auto m = parseMountMatrix(*text);
        if (!m)
            throw std::runtime_error(matrixPath + ": '" + std::string(trim(*text).substr(0, 80)) +
                                     "' is not three rows of three numbers (\"a, b, c; d, e, f; g, h, i\")");
        mount_ = *m;
    }

    // The name only serves describe(), so failing to read it is not an error and the text left in
    // `error` is dropped.
    if (auto name = readAttribute((device_ / "name").string(), error))
        name_ = std::string(trim(*name));
}

UIAcceleration IioAccelerometerSource::read()
{
    std::array<double, 3> s{};
    std::string error;
    for (int i = 0; i < 3; ++i) {
        auto raw = readNumber(rawPaths_[i], error);
        if (!raw)
            throw std::runtime_error(error);
        // The offset is in raw counts and has to be added before scaling: raw 100, offset 20 and
        // scale 0.01 give 1.2 m/s².
        s[i] = (*raw + offset_[i]) * scale_[i];
    }
    // Each matrix row yields one device axis. With the identity matrix, a sensor at rest face up
    // measures about +9.80665 on z, which becomes −1 g after the sign change and the division.
    std::array<double, 3> v{};
    for (int r = 0; r < 3; ++r)
        v[r] = -(mount_[3 * r] * s[0] + mount_[3 * r + 1] * s[1] + mount_[3 * r + 2] * s[2]) / kStandardGravity;
    UIAcceleration a;
    a.x = v[0];
    a.y = v[1];
    a.z = v[2];
    return a;
}

std::string IioAccelerometerSource::describe() const
{
    std::string d = "IIO accelerometer " + device_.string();
    if (!name_.empty())
        d += " (" + name_ + ")";
    return d;
}
