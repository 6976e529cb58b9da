/*
 * Finds resource files below one root folder and looks up translated strings. table() reads a
 * string table from JSON on its first use and keeps it in tables_, so later lookups do not touch
 * the disk; a key it lacks falls back to the caller's value or to the key itself.
 * NSLocalizedString() goes through the bundle of the current platform context.
 */
#include "platform/foundation/NSBundle.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PlatformContext.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

NSBundle::NSBundle(std::filesystem::path root) : root_(std::move(root)) {}

NSBundle& NSBundle::mainBundle() { return PlatformContext::current().mainBundle(); }

std::optional<std::filesystem::path> NSBundle::pathForResourceOfTypeInDirectory(const std::string& name,
                                                                                const std::string& type,
                                                                                const std::string& directory) const
{
    std::string file = type.empty() ? name : name + "." + type;
    std::filesystem::path rel = std::filesystem::path(directory) / file;
    // Compared part by part, so "../x" is refused while a name such as "a..b" passes.
    for (const auto& part : rel)
        if (part == "..")
            return std::nullopt;
    // Joining an absolute path to root_ would replace root_ altogether, so it is refused before
    // the join.
    if (rel.is_absolute())
        return std::nullopt;
    std::filesystem::path full = root_ / rel;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec))
        return std::nullopt;
    return full;
}

const std::map<std::string, std::string>& NSBundle::table(const std::string& name)
{
    auto it = tables_.find(name);
    if (it != tables_.end())
        return it->second;
    std::map<std::string, std::string> entries;
    std::string language;
    // Only the first two characters count: "de_DE.UTF-8" selects "de".
    if (const char* lang = std::getenv("LANG"); lang && *lang)
        language = std::string(lang).substr(0, 2);
    // The language's file is read first, and emplace() keeps an entry that is already there. The
    // general file therefore only fills in keys the language lacks.
    for (const std::string& file : {name + "." + language + ".json", name + ".json"}) {
        if (language.empty() && file != name + ".json")
            continue;
        std::ifstream in(root_ / "strings" / file);
        if (!in)
            continue;
        try {
            auto json = nlohmann::json::parse(in);
            for (auto& [k, v] : json.items())
                if (v.is_string())
                    entries.emplace(k, v.get<std::string>());
        } catch (const std::exception& e) {
            NSLog("String table %s could not be read: %s", file.c_str(), e.what());
        }
    }
    // An empty result is kept too, so a missing or malformed table is not read and reported again.
    // References into a std::map stay valid as other tables are added.
    return tables_.emplace(name, std::move(entries)).first->second;
}

std::string NSBundle::localizedStringForKeyValueTable(const std::string& key, const std::string& value,
                                                      const std::string& tableName)
{
    const auto& entries = table(tableName);
    if (auto it = entries.find(key); it != entries.end())
        return it->second;
    return value.empty() ? key : value;
}

std::string NSLocalizedString(const std::string& key)
{
    return NSBundle::mainBundle().localizedStringForKeyValueTable(key, "");
}
