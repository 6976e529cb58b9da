/*
 * Loads a recording of tilt samples into memory and hands them out one per reading. The
 * constructor reads the whole file, splits it into lines and passes each line with content to
 * parseSample(), whose exceptions it rethrows with file name and line number. It refuses a file
 * without samples, and read() depends on that when it indexes samples_ with next_.
 */
#include "platform/backends/accelerometer/ReplayAccelerometerSource.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A '\r' is dropped only at the end, where files with CRLF line ends leave one. '\n' needs no
// mention because the constructor has already split the text there.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The text as it can be shown in a one-line message: control bytes, invisible characters
// and bytes that are not UTF-8 escaped, long text cut.
std::string quoted(std::string_view s)
{
    std::string out = "'";
    // The limit counts input bytes, not output: an escaped byte takes four characters, so the
    // result can be longer than 40.
    const std::size_t limit = 40;
    std::size_t i = 0;
    for (; i < s.size() && i < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (i < s.size())
        out += "...";
    return out + "'";
}

std::string formatNumber(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

} // namespace

std::array<double, 3> ReplayAccelerometerSource::parseSample(std::string_view text)
{
    static const char* const names[3] = {"x", "y", "z"};
    std::array<std::string_view, 3> fields;
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        std::size_t comma = text.find(',', start);
        std::string_view field =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // Fields past the third are counted but not stored, so that the message can give the real
        // number: "1,2,3,4" reports 4 fields, and an empty text reports 1.
        if (count < fields.size())
            fields[count] = field;
        ++count;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (count != 3) {
        throw std::invalid_argument("expected x,y,z (three numbers separated by commas), found " +
                                    std::to_string(count) + (count == 1 ? " field" : " fields"));
    }

    std::array<double, 3> values{};
    for (std::size_t i = 0; i < 3; ++i) {
        std::string_view field = trim(fields[i]);
        const std::string which = std::string("the ") + names[i] + " value";
        if (field.empty()) {
            throw std::invalid_argument(which + " is missing");
        }
        std::string_view digits = field;
        // from_chars takes no plus sign, but people write one.
        if (digits.size() > 1 && digits[0] == '+' &&
            (std::isdigit(static_cast<unsigned char>(digits[1])) || digits[1] == '.'))
            digits.remove_prefix(1);
        double v = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::general);
        // from_chars leaves v untouched on a range error and does not say which end was passed, so
        // strtod decides: "1e999" gives infinity and is too large, "1e-999" gives 0 and is too
        // small. strtod needs a terminated string, hence the copy.
        if (ec == std::errc::result_out_of_range && end == digits.data() + digits.size()) {
            // Out of the double's range either way: too large, or too close to zero to
            // be told from it.
            const std::string copy(digits);
            if (std::fabs(std::strtod(copy.c_str(), nullptr)) < 1.0)
                throw std::invalid_argument(which + " " + quoted(field) +
                                            " is too close to zero for a number (write 0)");
            throw std::invalid_argument(which + " " + quoted(field) + " is out of range (magnitude above " +
                                        formatNumber(kMaxMagnitude) + " g)");
        }
        if (ec != std::errc() || end != digits.data() + digits.size()) {
            throw std::invalid_argument(which + " " + quoted(field) + " is not a decimal number");
        }
        // from_chars accepts "inf" and "nan". NaN has to be caught here, since the comparison
        // below is false for it and would let it through.
        if (!std::isfinite(v)) {
            throw std::invalid_argument(which + " " + quoted(field) + " is not a finite number");
        }
        // The limit itself is allowed: 16 and -16 pass, 16.5 does not.
        if (std::fabs(v) > kMaxMagnitude) {
            throw std::invalid_argument(which + " " + formatNumber(v) + " is out of range (magnitude above " +
                                        formatNumber(kMaxMagnitude) + " g)");
        }
        values[i] = v;
    }
    return values;
}

ReplayAccelerometerSource::ReplayAccelerometerSource(const std::filesystem::path& file) : file_(file)
{
    const std::string name = file.string();
    // Without waiting: a FIFO would hold the start until something writes to it.
    int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(name + ": cannot open: " + std::strerror(errno));
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw std::runtime_error(name + ": cannot read: " + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        throw std::runtime_error(name + ": is a directory, not a recording");
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error(name + ": not a regular file (a pipe or a device), not a recording");
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error(name + ": cannot read: " + std::strerror(errno));
        if (n == 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
        // Checked after each chunk, so an endless input is stopped with at most one 64 KiB buffer
        // held beyond the limit.
        if (text.size() > kMaxFileBytes)
            throw std::runtime_error(name + ": larger than " + std::to_string(kMaxFileBytes >> 20) +
                                     " MiB, not a recording");
    }
    // A byte-order mark some editors put first is no part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);

    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t newline = text.find('\n', start);
        std::size_t end = newline == std::string::npos ? text.size() : newline;
        std::string_view line(text.data() + start, end - start);
        // For a last line without a newline this lands one past the size, which ends the loop. A
        // newline at the very end of the file does not add an empty line.
        start = end + 1;
        // Counted before blank lines and comments are skipped, so the number in a message matches
        // the line in an editor.
        ++lineNumber;
        std::string_view content = trim(line);
        if (content.empty() || content.front() == '#')
            continue;
        try {
            samples_.push_back(parseSample(content));
        } catch (const std::invalid_argument& e) {
            // Adds the position parseSample() does not know, as in "tilt.txt:3: the y value is
            // missing".
            throw std::runtime_error(name + ":" + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    if (samples_.empty())
        throw std::runtime_error(name + ": no samples in the file");
}

UIAcceleration ReplayAccelerometerSource::read()
{
    const auto& s = samples_[next_];
    // next_ stops at the last index, so it stays valid and the last sample repeats. With two
    // samples the readings use 0, 1, 1 and so on.
    if (next_ + 1 < samples_.size())
        ++next_;
    UIAcceleration a;
    a.x = s[0];
    a.y = s[1];
    a.z = s[2];
    return a;
}

std::string ReplayAccelerometerSource::describe() const
{
    return "replay file " + file_.string() + " (" + std::to_string(samples_.size()) +
           (samples_.size() == 1 ? " sample)" : " samples)");
}
