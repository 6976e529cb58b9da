#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

// The application's resources: a folder with layouts/, images/, local-help/ and strings/.
class NSBundle {
public:
    explicit NSBundle(std::filesystem::path root);

    static NSBundle& mainBundle();

    const std::filesystem::path& resourcePath() const { return root_; }

    // `directory` is relative to the resource folder; an empty type means the name has none.
    // nullopt when the file does not exist. Names never leave the resource folder.
    std::optional<std::filesystem::path> pathForResourceOfTypeInDirectory(const std::string& name,
                                                                          const std::string& type,
                                                                          const std::string& directory = "") const;

    // Looks the key up in strings/<table>.<language>.json, then strings/<table>.json;
    // returns `value` when it is not empty and nothing is found, else the key itself.
    std::string localizedStringForKeyValueTable(const std::string& key, const std::string& value,
                                                const std::string& table = "Localizable");

private:
    const std::map<std::string, std::string>& table(const std::string& name);

    std::filesystem::path root_;
    std::map<std::string, std::map<std::string, std::string>> tables_;
};

// The main bundle's string for key, with an empty default value.
std::string NSLocalizedString(const std::string& key);
