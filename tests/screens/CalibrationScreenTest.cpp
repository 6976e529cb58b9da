/*
 * Drives the calibration screen with simulated touches and accelerometer samples and checks the
 * steps, the vectors it measures and the matrix it stores. A touch moves the step on when it lands
 * and again when it lifts: 100 to 101 to 102 for the centre, then 103 and 104 for the forward
 * vector. Done turns the two vectors into the tilt matrix, while Cancel or an incomplete
 * measurement leaves the old one in place. Tests call open() first, because it sets the screen
 * pointer that the helpers use.
 */
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "tests/screens/ScreensFixture.h"
#include "tests/support/TestPaths.h"

#include <algorithm>
#include <array>

namespace {

// Where a finger lands: on the first instruction label, on an empty part of the page, and on
// the tilt view (which keeps its touches to itself).
const CGPoint kOnLabel{160, 98};
const CGPoint kOnPage{30, 390};
const CGPoint kOnTiltView{160, 386};

// What a label's text colour says about its step: green for done, white for current, grey for
// still to come.
enum class Colour { Done, Current, ToCome };

// Adds to the shared fixture a way to reach the calibration screen, and helpers that copy its
// vectors and matrix into arrays, so that a value taken earlier can be compared with a later one.
class CalibrationScreen : public ScreensFixture {
protected:
    // Goes the way a user does, from launch through setup to the Calibrate button. The settle()
    // comes before the lookup so that the new screen is on the stack by then. The function returns
    // void because ASSERT_TRUE needs that.
    void open(const nlohmann::json& stored = {{"hostAddress", "127.0.0.1"}})
    {
        launchWith(stored);
        openSetup();
        tap(calibrateButtonPoint());
        settle();
        ASSERT_TRUE(calibration());
        screenUnderTest = calibration();
    }

    // Compares the components exactly, which works because 0, 0.5, 0.75 and 1 have exact float
    // values. A missing label or an unknown colour records a failure and still returns ToCome, so
    // the caller can go on to the other labels.
    Colour colourOf(int tag)
    {
        auto* label = dynamic_cast<UILabel*>(screenUnderTest->view()->viewWithTag(tag));
        EXPECT_TRUE(label) << tag;
        if (!label)
            return Colour::ToCome;
        const auto& c = *label->textColor();
        if (c.red() == 0.0f && c.green() == 0.75f && c.blue() == 0.0f && c.alpha() == 1.0f)
            return Colour::Done;
        if (c.red() == 1.0f && c.green() == 1.0f && c.blue() == 1.0f && c.alpha() == 1.0f)
            return Colour::Current;
        EXPECT_TRUE(c.red() == 0.5f && c.green() == 0.5f && c.blue() == 0.5f && c.alpha() == 1.0f) << tag;
        return Colour::ToCome;
    }

    // The labels 100..104 as the step table colours them for `step`.
    void expectStep(int step)
    {
        // At step 102, for example, labels 100 and 101 must be green, 102 white, and 103 and 104
        // grey.
        EXPECT_EQ(screenUnderTest->currentStep(), step);
        for (int tag = 100; tag <= 104; ++tag)
            EXPECT_EQ(colourOf(tag), tag < step    ? Colour::Done
                                     : tag == step ? Colour::Current
                                                   : Colour::ToCome)
                << "label " << tag << " at step " << step;
    }

    // Comparing the raw pointers would compare addresses; the arrays compare the three values, and
    // they keep them when the source changes.
    std::array<float, 3> vector(const float* v) { return {v[0], v[1], v[2]}; }
    std::array<float, 3> filtered()
    {
        float v[3];
        app->getAccelerationVector(v);
        return vector(v);
    }
    // Copies the nine floats, because the app's own array may change while a test holds on to the
    // earlier state.
    std::array<float, 9> matrix()
    {
        std::array<float, 9> m;
        std::copy(app->tiltTransformMatrix(), app->tiltTransformMatrix() + 9, m.begin());
        return m;
    }

    // Not owned. It has to be fetched again whenever the screen is opened anew, as the loop over
    // the ways of leaving does.
    CalibrationViewController* screenUnderTest = nullptr;
};

} // namespace

TEST_F(CalibrationScreen, AppearsWithTitleBarItemsHoldOffAndTheFirstStep)
{
    // Hold is stored as on, so the NO expected below can only come from the screen switching it
    // off.
    open({{"hostAddress", "127.0.0.1"}, {"tilt_hold", true}, {"auto_hold", true}});
    auto* c = screenUnderTest;
    EXPECT_EQ(c->title(), "Calibration");
    EXPECT_EQ(c->navigationItem()->rightBarButtonItem(), c->doneButton());
    EXPECT_EQ(c->navigationItem()->leftBarButtonItem(), c->cancelButton());
    EXPECT_EQ(c->doneButton()->title(), "Done");
    EXPECT_EQ(c->cancelButton()->title(), "Cancel");
    EXPECT_EQ(app->tilt_hold(), NO);
    EXPECT_EQ(c->tiltView()->interactionMode(), TrackPadInteractionModeNone);
    EXPECT_EQ(c->tiltView()->pointRadius(), 8.0f);
    expectStep(100);
    // Every label tells what to do in words.
    for (int tag = 100; tag <= 104; ++tag)
        EXPECT_GT(dynamic_cast<UILabel*>(c->view()->viewWithTag(tag))->text().size(), 30u);
}

TEST_F(CalibrationScreen, TwoTouchesTakeTheCentreAndTheForwardVectors)
{
    open();
    filteredTo(0.05f, -0.70f, -0.71f);
    // Read back from the app instead of repeating the literals, since the screen measures the
    // filtered vector and not the raw sample.
    const auto centre = filtered();
    screen->touchDown(1, kOnLabel);
    expectStep(101);
    screen->touchUp(1, kOnLabel);
    expectStep(102);
    EXPECT_EQ(vector(screenUnderTest->centerVector()), centre);

    // Moves the filtered vector away from the centre pose, so that the second measurement differs
    // from the first.
    for (int i = 0; i < 30; ++i)
        sample(0.04, -0.2, -0.98);
    const auto forward = filtered();
    screen->touchDown(2, kOnPage);
    expectStep(103);
    // One more sample while the finger is down makes the vector at landing differ from the one at
    // lift, which tells the two moments apart.
    sample(0.04, -0.2, -0.98);
    const auto atLift = filtered();
    EXPECT_NE(atLift, forward);
    screen->touchUp(2, kOnPage);
    expectStep(104);
    // Taken when the finger lifts, not when it lands.
    EXPECT_EQ(vector(screenUnderTest->forwardVector()), atLift);
    EXPECT_EQ(vector(screenUnderTest->centerVector()), centre);

    // Further touches change nothing.
    screen->touchDown(3, kOnPage);
    screen->touchUp(3, kOnPage);
    expectStep(104);
    EXPECT_EQ(vector(screenUnderTest->forwardVector()), atLift);

    // A touch on the tilt view is the tilt view's, not a step.
    screenUnderTest->viewWillAppear(false);
    // The screen is back at 100 because at 104 a touch that counts and one that is ignored would
    // look the same.
    expectStep(100);
    screen->touchDown(4, kOnTiltView);
    screen->touchUp(4, kOnTiltView);
    expectStep(100);
}

TEST_F(CalibrationScreen, CancelledAndUnmatchedTouches)
{
    struct Case {
        const char* name;
        std::string events; // b: a finger lands, u: it lifts, c: the system cancels it,
                            // e: an end that had no beginning
        int step;
        bool centreTaken;
    };
    // Traced for "bububc": 101, 102, 103, 104, then the third landing stays at 104 and its cancel
    // steps back to 103. One more landing brings 104 again. In "bue" the stray end moves 102 on to
    // 103 without measuring.
    const Case cases[] = {
        {"cancelled at 101 goes back to 100", "bc", 100, false},
        {"then the next touch measures anew", "bcbu", 102, true},
        {"an end at 100 takes nothing and advances", "e", 101, false},
        {"an end at 102 takes nothing and advances", "bue", 103, true},
        {"cancelled at 104 leaves 103 current", "bububc", 103, true},
        {"which the next touch returns to 104", "bububcb", 104, true},
    };
    open();
    // Each landing takes a new number, the first being 11; a lift or a cancel refers to the latest
    // one.
    std::int64_t finger = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screenUnderTest->viewWillAppear(false); // a new appearance: step 100, vectors kept
        // Vectors outlive a new appearance, so a case that takes no centre has to be compared with
        // what was there before it.
        const auto before = vector(screenUnderTest->centerVector());
        sample(0.1 * double(finger), -0.6, -0.8); // a filtered vector no earlier case had
        for (char e : c.events) {
            if (e == 'b')
                screen->touchDown(++finger, kOnPage);
            else if (e == 'u')
                screen->touchUp(finger, kOnPage);
            else if (e == 'c')
                screen->touchCancel(finger);
            else
                screenUnderTest->touchesEndedWithEvent(UITouchSet(), nullptr);
        }
        expectStep(c.step);
        // No sample arrives during the events, so filtered() still gives the vector that a lift at
        // 101 would have taken.
        EXPECT_EQ(vector(screenUnderTest->centerVector()), c.centreTaken ? filtered() : before);
        // Lifts the finger that the last case leaves down, so that no touch stays open.
        if (c.events.back() == 'b')
            screen->touchUp(finger, kOnPage);
    }
    // The end of the touch that returned to 104 takes no vector either.
    EXPECT_EQ(screenUnderTest->currentStep(), 104);
    const auto forward = vector(screenUnderTest->forwardVector());
    // Shifts the filtered vector first; otherwise a forward vector taken by mistake could equal
    // the old one and go unnoticed.
    sample(0.9, 0.9, 0.9);
    screen->touchDown(++finger, kOnPage);
    screen->touchUp(finger, kOnPage);
    EXPECT_EQ(vector(screenUnderTest->forwardVector()), forward);
}

TEST_F(CalibrationScreen, DoneSolvesStoresLogsAndPops)
{
    open();
    // The centre is a pose tilted by 45 degrees, as 0.7071 is the sine and the cosine of that
    // angle. The samples after the first touch then lead to the forward pose, (0, 0, -1).
    filteredTo(0, -0.7071f, -0.7071f);
    screen->touchDown(1, kOnPage);
    screen->touchUp(1, kOnPage);
    for (int i = 0; i < 60; ++i)
        sample(0, 0, -1);
    screen->touchDown(2, kOnPage);
    screen->touchUp(2, kOnPage);
    // Drops the earlier lines so that the count below covers what Done logs.
    log.clear();
    tap(kBarRight); // Done
    settle();
    EXPECT_EQ(setupStack()->topViewController(), setup());

    const auto m = matrix();
    // Multiplied out, this matrix takes the centre (0, -0.7071, -0.7071) to (0, 0, 1.4142) and the
    // forward vector (0, 0, -1) to (0, 1, 1). The centre therefore has nothing left in the first
    // two components. The tolerance allows for the rounded constants.
    const float expected[9] = {1.4142f, 0, 0, 0, 1, -1, 0, -1, -1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], expected[i], 2e-3) << i;
    const auto stored = storedFile()["tiltTransformMatrix"];
    ASSERT_EQ(stored.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(stored[i].get<float>(), m[i]);
    // Must stop the test when it fails: with fewer than six lines, size() - 6 would wrap round to
    // a huge index.
    ASSERT_GE(log.size(), 6u);
    EXPECT_NE(log[log.size() - 6].find("Calibration has been set:"), std::string::npos);
    EXPECT_NE(log.back().find("Rotation 2 angle:"), std::string::npos);

    // The centre position now sends the middle of both axes.
    for (int i = 0; i < 60; ++i)
        sample(0, -0.7071, -0.7071);
    EXPECT_NEAR(app->tilt_x(), 0.5f, 1e-3);
    EXPECT_NEAR(app->tilt_y(), 0.5f, 1e-3);
}

TEST_F(CalibrationScreen, DoneBeforeBothVectorsOrCancelLeavesTheCalibrationAsItWas)
{
    struct Case {
        const char* name;
        int touches; // complete touches before leaving
        CGPoint leaveBy;
    };
    const Case cases[] = {
        {"Done at once", 0, kBarRight},
        {"Done after the centre only", 1, kBarRight},
        {"Cancel after both", 2, kBarLeft},
    };
    // Starts from a stored matrix with values of its own, so that a reset or a new solution would
    // show in memory and in the file.
    open({{"hostAddress", "127.0.0.1"},
          {"tiltTransformMatrix", {1.0, 0.0, 0.0, 0.0, 0.5, 0.5, 0.0, -0.5, 0.5}},
          {"tilt_hold", true}});
    const auto before = matrix();
    const auto storedBefore = storedFile()["tiltTransformMatrix"];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // open() has already shown the screen for the first case; each later case finds it popped
        // and opens it again from setup.
        if (!calibration()) {
            tap(calibrateButtonPoint());
            settle();
        }
        ASSERT_TRUE(calibration());
        screenUnderTest = calibration();
        filteredTo(0.1f, -0.6f, -0.7f);
        for (int i = 0; i < c.touches; ++i) {
            // Changes the pose between the two touches, so that "Cancel after both" has two
            // different vectors and it is the Cancel that keeps the matrix.
            if (i == 1)
                for (int k = 0; k < 40; ++k)
                    sample(0, 0, -1);
            screen->touchDown(i + 1, kOnPage);
            screen->touchUp(i + 1, kOnPage);
        }
        tap(c.leaveBy);
        settle();
        EXPECT_FALSE(calibration());
        EXPECT_EQ(matrix(), before);
        EXPECT_EQ(storedFile()["tiltTransformMatrix"], storedBefore);
        EXPECT_EQ(app->tilt_hold(), NO); // switched off on appearing, not back on on leaving
    }
}

TEST_F(CalibrationScreen, TiltViewShowsTheLiveTilt)
{
    open();
    sample(0.3, -0.4, -0.8);
    auto tiltView = screenUnderTest->tiltView();
    // The vertical axis is turned over for display: a tilt_y of 0.25 is drawn at 0.75.
    EXPECT_EQ(tiltView->valuePoint(), pointFor(*tiltView, app->tilt_x(), 1.0f - app->tilt_y()));
}

TEST_F(CalibrationScreen, Snapshot)
{
    open();
    screen = HeadlessBackend::attach(window, 2.0f); // the README's pictures are drawn at 2x
    for (int i = 0; i < 12; ++i)
        sample(0.1, -0.65, -0.75);
    screen->touchDown(1, kOnPage);
    screen->touchUp(1, kOnPage);
    screen->touchDown(2, kOnPage); // at step 103: two done, one current, one to come
    settle();
    const auto out = testsupport::binaryDir() / "calibration-screen.png";
    screen->writePNG(out);
    // The picture itself is not compared; the size only shows that more than a stub was written.
    EXPECT_GT(std::filesystem::file_size(out), 1000u);
    screen->touchUp(2, kOnPage);
}
