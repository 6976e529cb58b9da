#pragma once

class FlipsideViewController;

// Told by the setup screen when the user is done with it.
class FlipsideViewControllerDelegate {
public:
    virtual ~FlipsideViewControllerDelegate() = default;
    virtual void flipsideViewControllerDidFinish(FlipsideViewController* controller) = 0;
};
