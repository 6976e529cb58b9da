/*
 * Checks which observers a notification centre calls for a post, and that a registration lives and
 * dies with the handle returned for it. Callbacks run before the post returns, so the tests
 * compare their counters straight after it. Resetting, replacing or destroying a handle removes
 * its observer, moving it carries the registration along, and a handle left over from a destroyed
 * centre is inert.
 */
#include "platform/foundation/NSNotificationCenter.h"

#include <gtest/gtest.h>

TEST(NotificationCenter, DeliversByNameAndSenderUntilTheHandleGoes)
{
    NSNotificationCenter center;
    int sender = 0, other = 0; // only their addresses are used
    int byName = 0, bySender = 0, every = 0;
    // A null sender matches a post from either address, so the two "Tick" posts give 2 here, while
    // the observer bound to `&sender` gets 1 of them.
    auto any = center.addObserverSelectorNameObject([&](const NSNotification&) { ++byName; }, "Tick", nullptr);
    auto fromSender = center.addObserverSelectorNameObject(
        [&](const NSNotification& n) {
            EXPECT_EQ(n.object, &sender);
            ++bySender;
        },
        "Tick", &sender);
    {
        auto all = center.addObserverSelectorNameObject([&](const NSNotification&) { ++every; }, "", nullptr);
        center.postNotificationNameObject("Tick", &sender);
        center.postNotificationNameObject("Tick", &other);
        center.postNotificationNameObject("Tock", &sender);
    } // `all` goes here
    EXPECT_EQ(byName, 2);
    EXPECT_EQ(bySender, 1);
    EXPECT_EQ(every, 3);
    EXPECT_EQ(center.observerCount(), 2u);

    any.reset();
    EXPECT_FALSE(any.active());
    EXPECT_TRUE(fromSender.active());
    // byName stays at 2 because its handle was reset, while bySender rises from 1 to 2: removing
    // one observer leaves the other registered.
    center.postNotificationNameObject("Tick", &sender);
    EXPECT_EQ(byName, 2);
    EXPECT_EQ(bySender, 2);
    EXPECT_EQ(every, 3);
}

TEST(NotificationCenter, AHandleMovesItsRegistrationAndAssignmentReplacesIt)
{
    NSNotificationCenter center;
    int first = 0, second = 0;
    NSNotificationObserver held;
    {
        auto made = center.addObserverSelectorNameObject([&](const NSNotification&) { ++first; }, "N", nullptr);
        held = std::move(made);
    } // the moved-from handle removes nothing
    center.postNotificationNameObject("N", nullptr);
    EXPECT_EQ(first, 1);

    // Observing again through the same member replaces the registration: no double calls.
    held = center.addObserverSelectorNameObject([&](const NSNotification&) { ++second; }, "N", nullptr);
    center.postNotificationNameObject("N", nullptr);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(center.observerCount(), 1u);
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalledAgain)
{
    NSNotificationCenter center;
    int secondCalls = 0;
    NSNotificationObserver second;
    // Registered before the observer it removes, so that delivery reaches it first. It captures
    // `second` by reference and finds the handle assigned on the next line.
    auto first = center.addObserverSelectorNameObject([&](const NSNotification&) { second.reset(); }, "N", nullptr);
    second = center.addObserverSelectorNameObject([&](const NSNotification&) { ++secondCalls; }, "N", nullptr);
    center.postNotificationNameObject("N", nullptr);
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, AHandleThatOutlivesItsCentreDoesNothing)
{
    NSNotificationObserver late;
    {
        NSNotificationCenter center;
        late = center.addObserverSelectorNameObject([](const NSNotification&) {}, "N", nullptr);
        EXPECT_TRUE(late.active());
    }
    EXPECT_FALSE(late.active());
    late.reset(); // no centre to reach: nothing happens
}
