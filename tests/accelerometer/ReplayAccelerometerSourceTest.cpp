/*
 * Writes small recordings to a temporary directory and checks how the replay source parses and
 * plays them. Parsing happens in the constructor, so a bad file is reported there, through
 * openError(), as the file name, usually a line number, and the reason. Once opened, the source
 * hands out one sample per read() and stays on the last one.
 */
#include "platform/backends/accelerometer/ReplayAccelerometerSource.h"

#include "tests/accelerometer/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// "(opened)" matches none of the expected messages, so a file that is wrongly accepted shows up as
// a plain mismatch. Exceptions other than std::runtime_error pass through and fail the test.
std::string openError(const std::filesystem::path& file)
{
    try {
        ReplayAccelerometerSource source(file);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(opened)";
}

TEST(ReplayAccelerometerSource, PlaysSamplesInOrderSkippingCommentsAndBlanksThenRepeatsTheLast)
{
    TempDir dir;
    auto file = dir.write("tilt.csv",
                          "# recorded lying on a table\n"
                          "\n"
                          " 0.5 , -1 ,0\n"
                          "   \t\n"
                          "  # indented comment\n"
                          "\t1e-1,+2,-0.25\r\n"
                          "16,-16,.5"); // no newline at the end
    // Of the seven lines, the third, sixth and seventh are samples. Between them they cover spaces
    // round the values, a leading tab, an exponent, a plus sign, a carriage return and a missing
    // final newline.
    ReplayAccelerometerSource source(file);
    EXPECT_EQ(source.sampleCount(), 3u);
    EXPECT_EQ(source.describe(), "replay file " + file.string() + " (3 samples)");

    // Five reads of three samples: the fourth and fifth must return the third again.
    const double expected[][3] = {{0.5, -1, 0}, {0.1, 2, -0.25}, {16, -16, 0.5}, {16, -16, 0.5}, {16, -16, 0.5}};
    for (const auto& e : expected) {
        const UIAcceleration a = source.read();
        // The comparison is exact, so 1e-1 in the file must give the same double as 0.1 here.
        EXPECT_EQ(a.x, e[0]);
        EXPECT_EQ(a.y, e[1]);
        EXPECT_EQ(a.z, e[2]);
    }
}

TEST(ReplayAccelerometerSource, ParsesDecimalsExactlyAsDoubles)
{
    TempDir dir;
    // 0.30000000000000004 is the double next to 0.3, so a parser that went through float or
    // dropped digits would fail.
    auto file = dir.write("one.csv", "0.1,-0.7071,0.30000000000000004\n");
    ReplayAccelerometerSource source(file);
    const UIAcceleration a = source.read();
    EXPECT_EQ(a.x, 0.1);
    EXPECT_EQ(a.y, -0.7071);
    EXPECT_EQ(a.z, 0.30000000000000004);
    EXPECT_EQ(source.describe(), "replay file " + file.string() + " (1 sample)");
}

TEST(ReplayAccelerometerSource, NamesTheFileAndLineOfTheFirstBadLine)
{
    struct Case {
        std::string content;
        std::string expected; // after "FILE:"
    };
    // Line numbers count comments and blank lines too: the bad line after "# header" and an empty
    // line is number 4. The case with a NUL byte passes its length, 7, because the string would
    // otherwise end at the NUL. A message shows unprintable bytes as \x escapes and cuts a very
    // long value short. A file without samples has no line to name, so its message follows the
    // colon directly.
    const std::vector<Case> cases = {
        {"1,2\n", "1: expected x,y,z (three numbers separated by commas), found 2 fields"},
        {"# header\n\n0,0,-1\n1,2,3,4\n", "4: expected x,y,z (three numbers separated by commas), found 4 fields"},
        {"0,0,-1\n0 0 -1\n", "2: expected x,y,z (three numbers separated by commas), found 1 field"},
        {"1,2,3,\n", "1: expected x,y,z (three numbers separated by commas), found 4 fields"},
        {"1,,3\n", "1: the y value is missing"},
        {" , 1, 1\n", "1: the x value is missing"},
        {"1,2,3abc\n", "1: the z value '3abc' is not a decimal number"},
        {"1,2,3 # trailing comment\n", "1: the z value '3 # trailing comment' is not a decimal number"},
        {"a,b,c\n", "1: the x value 'a' is not a decimal number"},
        {"1 2,3,4\n", "1: the x value '1 2' is not a decimal number"},
        {"0x1,0,0\n", "1: the x value '0x1' is not a decimal number"},
        {"+-1,0,0\n", "1: the x value '+-1' is not a decimal number"},
        {"1,-,0\n", "1: the y value '-' is not a decimal number"},
        {std::string("1\0,2,3\n", 7), "1: the x value '1\\x00' is not a decimal number"},
        {"nan,0,0\n", "1: the x value 'nan' is not a finite number"},
        {"0,-inf,0\n", "1: the y value '-inf' is not a finite number"},
        {"0,0,17\n", "1: the z value 17 is out of range (magnitude above 16 g)"},
        {"0,-16.5,0\n", "1: the y value -16.5 is out of range (magnitude above 16 g)"},
        {"0,0,1e999\n", "1: the z value '1e999' is out of range (magnitude above 16 g)"},
        {"0,1e-400,0\n", "1: the y value '1e-400' is too close to zero for a number (write 0)"},
        {"0," + ("0." + std::string(1000000, '0') + "1") + ",0\n",
         "1: the y value '0.00000000000000000000000000000000000000...' is too close to zero for a number (write 0)"},
        // A byte-order mark before the first line is no part of it; anywhere else it is shown.
        {"\xEF\xBB\xBF"
         "0,0,-1\n0,0\n",
         "2: expected x,y,z (three numbers separated by commas), found 2 fields"},
        {"0,0,-1\n\xEF\xBB\xBF"
         "0,0,-1\n",
         "2: the x value '\\xef\\xbb\\xbf0' is not a decimal number"},
        {"", " no samples in the file"},
        {"# only a comment\n\n   \n", " no samples in the file"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        auto file = dir.write("bad.csv", c.content);
        EXPECT_EQ(openError(file), file.string() + ":" + c.expected);
    }
}

TEST(ReplayAccelerometerSource, SaysWhyAFileCannotBeRead)
{
    TempDir dir;
    EXPECT_EQ(openError(dir.path() / "missing.csv"),
              (dir.path() / "missing.csv").string() + ": cannot open: No such file or directory");
    EXPECT_EQ(openError(dir.path()), dir.path().string() + ": is a directory, not a recording");
    // A FIFO would hold the start until something writes to it: it is refused at once.
    const auto fifo = dir.path() / "fifo.csv";
    // If the FIFO were not created, the next check would meet a missing file and test something
    // else.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(openError(fifo), fifo.string() + ": not a regular file (a pipe or a device), not a recording");
    // Reading /dev/zero never reaches an end, so it has to be refused before parsing.
    EXPECT_EQ(openError("/dev/zero"), "/dev/zero: not a regular file (a pipe or a device), not a recording");
}

TEST(ReplayAccelerometerSource, AByteOrderMarkBeforeTheFirstLineIsSkipped)
{
    TempDir dir;
    // The literal is split after the mark because a \x escape takes in all the hex digits that
    // follow, and the 0 of 0.25 would become part of it.
    ReplayAccelerometerSource source(dir.write("bom.csv", "\xEF\xBB\xBF"
                                                          "0.25,0,-1\r\n"));
    const UIAcceleration a = source.read();
    EXPECT_EQ(a.x, 0.25);
}

} // namespace
