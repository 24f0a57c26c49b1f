#include "prefs/M6PermissionsPrefsController.h"

#include "platform/testing/PLWaitFor.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// No bus here: the bus rows must settle on "Unknown" instead of waiting.
const bool kNoBus = [] {
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/mirx-test-bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mirx-test-bus");
    return true;
}();

TEST(M6PermissionsPrefsController, RowsInOrderAndTheStartUpChecks)
{
    M6PermissionsPrefsController pane;
    pane.awakeFromNib();
    EXPECT_EQ(pane.paneTitle(), "Permissions");
    EXPECT_FALSE(pane.canRestoreDefaults());
    QStringList uids;
    for (PermissionModuleView* row : pane.rows())
        uids.append(row->module()->permissionUID());
    EXPECT_EQ(uids, (QStringList{"audio-capture", "video-capture", "screen-capture", "disk-access", "full-disk-access", "bonjour",
                                 "multicast-send", "incoming-network-data", "bluetooth", "notifications"}));

    auto row = [&](const char* uid) {
        for (PermissionModuleView* r : pane.rows()) {
            if (r->module()->permissionUID() == QLatin1String(uid))
                return r;
        }
        return static_cast<PermissionModuleView*>(nullptr);
    };
    // The multicast check ran at start-up; in a loopback-only run it sends nothing and says so.
    PermissionModuleView* multicast = row("multicast-send");
    EXPECT_EQ(multicast->statusLabel()->text(), "Denied");
    EXPECT_TRUE(multicast->errorLabel()->text().contains("MIRX_NETWORK"));
    EXPECT_EQ(multicast->indicatorColor(), PermissionModule::statusIndicatorColor(PermissionStatusDenied));
    EXPECT_EQ(row("bonjour")->descriptionLabel()->text(),
              "Allows the app to discover services (eg OSC, NDI) on the local network using Bonjour.");

    // The bus rows and the full-disk probe settle without a bus, and the rows show it.
    ASSERT_TRUE(PLWaitFor([&] {
        return row("bluetooth")->statusLabel()->text() == "Unknown" && row("notifications")->statusLabel()->text() == "Unknown"
               && row("incoming-network-data")->statusLabel()->text() == "Unknown"
               && row("bonjour")->statusLabel()->text() == "Inconclusive"
               && row("full-disk-access")->statusLabel()->text() != "Checking...";
    })) << qPrintable(row("bluetooth")->statusLabel()->text());
    EXPECT_TRUE(row("incoming-network-data")->actionButton()->isEnabled());

    // A probe-based row: the first press probes, and the row shows what it found.
    PermissionModuleView* folders = row("disk-access");
    EXPECT_EQ(folders->statusLabel()->text(), "Not Checked");
    folders->actionButton()->click();
    EXPECT_NE(folders->statusLabel()->text(), "Not Checked");
}

} // namespace
