#include "platform/foundation/NSNotificationCenter.h"

#include <gtest/gtest.h>

TEST(NotificationCenter, DeliversByNameAndSender)
{
    NSNotificationCenter center;
    int sender = 0, other = 0, observer = 0; // only their addresses are used
    int byName = 0, bySender = 0;
    center.addObserverSelectorNameObject(
        &observer, [&](const NSNotification&) { ++byName; }, "Tick", nullptr);
    center.addObserverSelectorNameObject(
        &observer,
        [&](const NSNotification& n) {
            EXPECT_EQ(n.object, &sender);
            ++bySender;
        },
        "Tick", &sender);
    center.postNotificationNameObject("Tick", &sender);
    center.postNotificationNameObject("Tick", &other);
    center.postNotificationNameObject("Tock", &sender);
    EXPECT_EQ(byName, 2);
    EXPECT_EQ(bySender, 1);
    center.removeObserver(&observer);
    center.postNotificationNameObject("Tick", &sender);
    EXPECT_EQ(byName, 2);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalledAgain)
{
    NSNotificationCenter center;
    int first = 0, second = 0; // only their addresses are used
    int secondCalls = 0;
    center.addObserverSelectorNameObject(
        &first, [&](const NSNotification&) { center.removeObserver(&second); }, "N", nullptr);
    center.addObserverSelectorNameObject(
        &second, [&](const NSNotification&) { ++secondCalls; }, "N", nullptr);
    center.postNotificationNameObject("N", nullptr);
    EXPECT_EQ(secondCalls, 0);
}
