#pragma once

#include <span>
#include <string>
#include <vector>

// GNU-style command lines, read with glibc's getopt_long from one table per program:
// `--name VALUE`, `--name=VALUE`, unambiguous abbreviations of long names, short options
// that may be grouped (`-jn 3`, `-p1`). Neither program takes operands, so any argument
// that is not an option (a lone `--` included) is an error. The messages are one line each,
// without the program's name, and the same for every program.
class OptionParser {
public:
    struct Option {
        int id;
        const char* longName;
        char shortName; // 0: none
        bool takesValue;
    };

    struct Found {
        int id;
        std::string name;  // as messages show it: "--port", or "-p" when written short
        std::string value; // empty for an option without one
    };

    struct Result {
        std::vector<Found> found; // in command-line order
        std::string error;        // empty when the line is good
    };

    // `arguments` are those after the program's name.
    static Result parse(std::span<const Option> table, const std::vector<std::string>& arguments);

    // "invalid port '0' for --port: expected a number from 1 to 65535"
    static std::string invalidValue(const std::string& what, const Found& option, const std::string& expected);
};
