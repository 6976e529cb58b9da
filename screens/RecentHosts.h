#pragma once

#include <cstdint>
#include <string>
#include <vector>

class NSUserDefaults;

// One host the user has sent to: what the setup screen offers again.
struct RecentHost {
    std::string address;
    std::uint32_t port = 0;
    std::string name; // the announced name when it was picked from the network; may be empty
    bool operator==(const RecentHost&) const = default;
};

// The last hosts used, newest first, in the settings under "recentHosts" as a list of
// {"address", "port", "name"} objects. A damaged list (not a list) reads as empty, and a
// damaged entry (not an object, no address, a port that is not a 32-bit unsigned number) is
// skipped, the others kept; the next remember() writes the list back without them.
class RecentHosts {
public:
    static constexpr std::size_t kLimit = 5;
    static constexpr const char* kKey = "recentHosts";

    static std::vector<RecentHost> load(const NSUserDefaults& defaults);
    // Puts `host` first; an entry with the same address and port moves up rather than
    // repeating (keeping its name when the new one has none); beyond kLimit the oldest go.
    // An empty address is not remembered.
    static void remember(NSUserDefaults& defaults, const RecentHost& host);
};
