#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class UITouch;

// The touches of one phase given to a responder, or the touches of an event: an ordered
// set (each touch at most once, in the order the fingers went down).
class UITouchSet {
public:
    using Storage = std::vector<std::shared_ptr<UITouch>>;

    UITouchSet() = default;
    explicit UITouchSet(Storage touches);

    std::size_t count() const { return touches_.size(); }
    bool empty() const { return touches_.empty(); }
    // Any one member (the first); null when empty.
    UITouch* anyObject() const { return touches_.empty() ? nullptr : touches_.front().get(); }
    bool containsObject(const UITouch* touch) const;
    void addObject(std::shared_ptr<UITouch> touch); // ignored when already present

    Storage::const_iterator begin() const { return touches_.begin(); }
    Storage::const_iterator end() const { return touches_.end(); }
    const Storage& allObjects() const { return touches_; }

private:
    Storage touches_;
};
