#include "platform/backends/wayland/WaylandTouchInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the window would have been told, one line per call.
struct Recorder : WaylandTouchInput::Sink {
    std::vector<std::string> calls;
    static std::string at(CGPoint p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }
    void touchBegan(std::int64_t id, CGPoint p) override
    {
        calls.push_back("began " + std::to_string(id) + " " + at(p));
    }
    void touchMoved(std::int64_t id, CGPoint p) override
    {
        calls.push_back("moved " + std::to_string(id) + " " + at(p));
    }
    void touchEnded(std::int64_t id, CGPoint p) override
    {
        calls.push_back("ended " + std::to_string(id) + " " + at(p));
    }
    void touchCancelled(std::int64_t id) override { calls.push_back("cancelled " + std::to_string(id)); }
    void scroll(CGPoint p, float dx, float dy) override
    {
        calls.push_back("scroll " + at(p) + " " + std::to_string(int(dx)) + " " + std::to_string(int(dy)));
    }
};

const CGSize kScreen{320, 480};

TEST(WaylandTouchInput, FingersGetTheirOwnIdsAndLiftWhereTheyLastWere)
{
    // A 720x1440 portrait output at scale 1: the screen fills the width at 2.25 pixels per
    // point, centred with 180 pixels of bar above and below.
    Recorder r;
    WaylandTouchInput input(r);
    input.setGeometry(ScreenLetterbox(720, 1440, kScreen), 1);
    input.touchDown(7, 225, 180 + 225);   // point (100, 100)
    input.touchDown(3, 450, 180 + 450);   // point (200, 200)
    input.touchMotion(7, 450, 180 + 225); // point (200, 100)
    input.touchMotion(99, 1, 1);          // never went down here: ignored
    input.touchUp(7);                     // wl_touch.up has no position
    input.touchDown(8, 0, 180);           // the other finger is still down: a new id
    input.touchUp(3);
    input.touchUp(8);
    input.touchDown(5, 225, 180 + 225); // all up: ids start again
    EXPECT_EQ(r.calls,
              (std::vector<std::string>{"began 1 100,100", "began 2 200,200", "moved 1 200,100", "ended 1 200,100",
                                        "began 3 0,0", "ended 2 200,200", "ended 3 0,0", "began 1 100,100"}));
}

TEST(WaylandTouchInput, BarsTakeNoTouchAndAFingerSlidingOffStaysOnTheEdge)
{
    Recorder r;
    WaylandTouchInput input(r);
    input.setGeometry(ScreenLetterbox(720, 1440, kScreen), 1);
    input.touchDown(1, 300, 50); // in the bar above the screen
    input.touchMotion(1, 300, 400);
    input.touchUp(1);
    EXPECT_TRUE(r.calls.empty());
    input.touchDown(2, 225, 405);
    input.touchMotion(2, -40, 5000);
    input.touchUp(2);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"began 1 100,100", "moved 1 0,479", "ended 1 0,479"}));
}

TEST(WaylandTouchInput, SurfaceUnitsAreScaledToBufferPixels)
{
    // Each case: the buffer's pixels per surface unit (whole and fractional output scales),
    // the buffer's size, and where in surface units the point (160, 240) lies.
    struct Case {
        float scale;
        int width, height;
        double x, y;
    } cases[] = {
        {1, 320, 480, 160, 240},
        {2, 640, 960, 160, 240},
        {1.5f, 480, 720, 160, 240},
        {1.25f, 900, 1200, 360, 480}, // buffer 900x1200: screen 800x1200 at x 50, centre (450, 600)
    };
    for (const auto& c : cases) {
        Recorder r;
        WaylandTouchInput input(r);
        input.setGeometry(ScreenLetterbox(c.width, c.height, kScreen), c.scale);
        input.touchDown(1, c.x, c.y);
        input.touchUp(1);
        EXPECT_EQ(r.calls, (std::vector<std::string>{"began 1 160,240", "ended 1 160,240"})) << "scale " << c.scale;
    }
}

TEST(WaylandTouchInput, ThePointerIsOneFingerBesideTheTouchScreen)
{
    Recorder r;
    WaylandTouchInput input(r);
    input.setGeometry(ScreenLetterbox(320, 480, kScreen), 1);
    input.pointerButton(WaylandTouchInput::kLeftButton, true); // no position yet: nothing
    input.pointerEnter(10, 20);
    input.pointerMotion(11, 21);      // hovering is not touching
    input.pointerButton(0x111, true); // right button: nothing
    input.pointerButton(WaylandTouchInput::kLeftButton, true);
    input.touchDown(4, 100, 100); // a finger beside it
    input.pointerMotion(30, 40);
    input.pointerAxis(0, -1);
    input.pointerButton(WaylandTouchInput::kLeftButton, false);
    input.pointerButton(WaylandTouchInput::kLeftButton, true);
    input.pointerLeave(); // released where we cannot hear
    input.touchCancel();  // the compositor took the finger
    EXPECT_EQ(r.calls,
              (std::vector<std::string>{"began 0 11,21", "began 1 100,100", "moved 0 30,40", "scroll 30,40 0 -1",
                                        "ended 0 30,40", "began 0 30,40", "ended 0 30,40", "cancelled 1"}));
    EXPECT_EQ(input.fingersDown(), 0u);
}

TEST(WaylandTouchInput, LosingTheSeatEndsEveryHeldTouch)
{
    Recorder r;
    WaylandTouchInput input(r);
    input.setGeometry(ScreenLetterbox(320, 480, kScreen), 1);
    input.pointerEnter(5, 5);
    input.pointerButton(WaylandTouchInput::kLeftButton, true);
    input.touchDown(9, 50, 60);
    input.cancelAll();
    input.touchUp(9);
    input.pointerButton(WaylandTouchInput::kLeftButton, false);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"began 0 5,5", "began 1 50,60", "ended 0 5,5", "ended 1 50,60"}));
}

} // namespace
