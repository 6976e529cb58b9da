#include "platform/options/OptionParser.h"

#include <getopt.h>

namespace {
// getopt_long returns a short option as its character; a long one as this plus its index.
constexpr int kLongBase = 256;

std::string nameOf(const OptionParser::Option& option, int returned)
{
    if (returned < kLongBase && option.shortName)
        return std::string("-") + option.shortName;
    return std::string("--") + option.longName;
}

const OptionParser::Option* byReturn(std::span<const OptionParser::Option> table, int returned)
{
    if (returned >= kLongBase) {
        const auto index = static_cast<std::size_t>(returned - kLongBase);
        return index < table.size() ? &table[index] : nullptr;
    }
    for (const auto& option : table)
        if (option.shortName && option.shortName == returned)
            return &option;
    return nullptr;
}

// An unknown long option, or an abbreviation of more than one.
std::string unknownLong(std::span<const OptionParser::Option> table, const std::string& written)
{
    const std::string name = written.substr(0, written.find('='));
    const std::string stem = name.substr(2);
    std::string candidates;
    int matches = 0;
    for (const auto& option : table)
        if (!stem.empty() && std::string(option.longName).rfind(stem, 0) == 0) {
            candidates += std::string(matches ? ", " : "") + "--" + option.longName;
            ++matches;
        }
    if (matches > 1)
        return "option '" + name + "' is ambiguous: " + candidates;
    return "unknown option '" + name + "'";
}
} // namespace

OptionParser::Result OptionParser::parse(std::span<const Option> table, const std::vector<std::string>& arguments)
{
    Result result;
    // '+': stop at the first operand rather than moving operands to the end; ':': report a
    // missing value apart from an unknown option.
    std::string shortOptions = "+:";
    std::vector<option> longOptions;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].shortName) {
            shortOptions += table[i].shortName;
            if (table[i].takesValue)
                shortOptions += ':';
        }
        longOptions.push_back(
            {table[i].longName, table[i].takesValue ? required_argument : no_argument, nullptr, kLongBase + int(i)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt_long wants writable strings; these copies are what it may point into.
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back("program");
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    opterr = 0; // the messages are ours
    optind = 0; // 0, not 1: glibc starts afresh, forgetting any earlier command line
    const char* lastValue = nullptr;
    for (;;) {
        const int c = ::getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (c == -1)
            break;
        if (c == '?') {
            if (optopt >= kLongBase) {
                result.error = "option '" + nameOf(*byReturn(table, optopt), optopt) + "' takes no value";
            } else if (optopt == 0) {
                result.error = unknownLong(table, argv[optind - 1]);
            } else {
                result.error = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
            }
            return result;
        }
        const Option* option = byReturn(table, c == ':' ? optopt : c);
        if (!option) { // cannot happen: getopt_long returns only what the table holds
            result.error = "unknown option";
            return result;
        }
        if (c == ':') {
            result.error = "option '" + nameOf(*option, optopt) + "' needs a value";
            return result;
        }
        lastValue = optarg;
        result.found.push_back({option->id, nameOf(*option, c), optarg ? optarg : ""});
    }
    // getopt_long steps over a "--" that ends the options; here it is an operand like any other.
    if (optind > 1 && argv[optind - 1] != lastValue && storage[optind - 1] == "--")
        result.error = "unexpected argument '--'";
    else if (optind < argc)
        result.error = "unexpected argument '" + storage[optind] + "'";
    if (!result.error.empty())
        result.found.clear();
    return result;
}

std::string OptionParser::invalidValue(const std::string& what, const Found& option, const std::string& expected)
{
    return "invalid " + what + " '" + option.value + "' for " + option.name + ": expected " + expected;
}
