#pragma once

// A row of a sectioned list: which section, which row in it.
struct NSIndexPath {
    int section = 0;
    int row = 0;
    bool operator==(const NSIndexPath&) const = default;
};
