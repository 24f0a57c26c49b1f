/*
 * Walks the process-wide warning type through its default, a repeated value, a change and an
 * outside write to the defaults. The order matters, because the state is loaded once per process
 * and each step builds on the one before.
 */
#include "ui/controls/models/CIQCWarning.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

TEST(CIQCWarning, UnsetIsTwoAndOnlyAChangeIsStoredAndPosted)
{
    UserDefaults& d = UserDefaults::standardUserDefaults();
    ASSERT_FALSE(d.objectForKey(CIQCWarning::kDefaultsKey).isValid());   // a fresh config folder
    EXPECT_EQ(CIQCWarning::warningType(), 2);

    int posted = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        CIQCWarning::kNotification, nullptr, [&posted](const PLNotification&) { ++posted; });
    CIQCWarning::setWarningType(2);   // the same type again
    EXPECT_EQ(posted, 0);
    // Setting the default again leaves the key absent.
    EXPECT_FALSE(d.objectForKey(CIQCWarning::kDefaultsKey).isValid());

    CIQCWarning::setWarningType(1);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(d.objectForKey(CIQCWarning::kDefaultsKey).toLongLong(), 1);
    EXPECT_EQ(CIQCWarning::warningType(), 1);

    // The defaults are read once: a later write elsewhere does not change the type.
    d.setInteger(0, CIQCWarning::kDefaultsKey);
    EXPECT_EQ(CIQCWarning::warningType(), 1);
    CIQCWarning::setWarningType(1);
    EXPECT_EQ(posted, 1);
    // The type in memory is already 1, so setting 1 is no change and the 0 written above stays.
    EXPECT_EQ(d.objectForKey(CIQCWarning::kDefaultsKey).toLongLong(), 0);

    NotificationCenter::defaultCenter().removeObserver(token);
    // Puts the shared type back to 2 for later tests in the process.
    CIQCWarning::setWarningType(2);
}
