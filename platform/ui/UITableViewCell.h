#pragma once

#include <string>

// What one row of a UITableView shows: a line of text, a smaller line under it, and whether
// a tap on it selects it. The table draws it; a row is not a view of its own.
struct UITableViewCell {
    std::string text;
    std::string detailText;
    bool selectable = true;
};
