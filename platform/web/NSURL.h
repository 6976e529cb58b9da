#pragma once

#include <filesystem>
#include <memory>
#include <string>

// An absolute URL, kept in its normalised text form. Immutable; shared by std::shared_ptr.
// Parsing uses the page engine's URL syntax (WebPageEngine): with none to be had, the
// makers throw std::runtime_error.
class NSURL {
public:
    // nullptr when the text is not an absolute URL with a scheme (relative text needs a base).
    static std::shared_ptr<NSURL> URLWithString(const std::string& text);
    // `text` resolved against `base` (relative links of a page); nullptr when it cannot be.
    static std::shared_ptr<NSURL> URLWithStringRelativeToURL(const std::string& text, const NSURL& base);
    // A file: URL for an absolute path (relative paths are taken from the current folder).
    static std::shared_ptr<NSURL> fileURLWithPath(const std::filesystem::path& path);

    const std::string& absoluteString() const { return text_; }
    // Lower case: "http", "https", "file", ...
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    // Decoded; for a file: URL the file's path.
    const std::string& path() const { return path_; }
    // Without the '#'; empty when there is none.
    const std::string& fragment() const { return fragment_; }
    bool isFileURL() const { return scheme_ == "file"; }
    // http or https.
    bool isWebURL() const { return scheme_ == "http" || scheme_ == "https"; }
    // The URL without its fragment: two URLs that differ only there name one document.
    std::string absoluteStringWithoutFragment() const;

private:
    NSURL() = default;
    static std::shared_ptr<NSURL> parse(const std::string& text, const NSURL* base);

    std::string text_, scheme_, host_, path_, fragment_;
};
