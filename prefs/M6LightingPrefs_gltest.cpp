/*
 * Runs the pane against Art-Net managers made for each test, so the application's main manager is
 * not touched. The first test edits channel widths and switches the interface off and on, then
 * reads the tables back. The second lets one manager hold a port that another needs, and follows
 * the failure through the alert, its retry and the recovery. Both clear the stored DMX settings
 * first, since the pane loads them in awakeFromNib, and both run pending events before checking
 * what may be queued.
 */
#include "prefs/M6LightingPrefsController.h"

#include "prefs/models/PrefsDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// The port tables have no accessor in the pane, so the inputs' table is looked up by its object
// name.
QTableWidget* inputs(M6LightingPrefsController& pane)
{
    return pane.findChild<QTableWidget*>(QStringLiteral("inputsTableView"));
}

} // namespace

TEST(M6LightingPrefsController, TheChannelEditorShowsTheSelectedInputAndDisablesTheChannelsAWideOneTakesIn)
{
    PrefsDefaults::clearKeys(PrefsDMX::keys());
    const M5DMXManager::Ptr dmx = M5DMXManager::create(PLLightingSettings{0, 0});
    {
        // The inner block destroys the pane while the manager is still alive, before the ports are
        // deleted below.
        M6LightingPrefsController pane(nullptr, dmx);
        pane.awakeFromNib();
        EXPECT_EQ(pane.universeTableView(), nullptr) << "built when shown";
        pane.addPortButtonUsed(PrefsDMX::Inputs);
        pane.show();
        QTableWidget* channels = pane.universeTableView();
        ASSERT_NE(channels, nullptr);
        EXPECT_EQ(channels->rowCount(), 0) << "no input selected";

        inputs(pane)->selectRow(0);
        ASSERT_EQ(channels->rowCount(), 512);
        // Column 4 is the width. A width of 1 takes in one further channel: row 0 claims row 1,
        // which then reads -1, and row 2 stays free.
        channels->item(0, 4)->setText(QStringLiteral("1"));
        QCoreApplication::processEvents();
        EXPECT_EQ(channels->item(1, 4)->text(), QStringLiteral("-1"));
        for (int c = 0; c < channels->columnCount(); ++c)
            EXPECT_FALSE(channels->item(1, c)->flags() & Qt::ItemIsEnabled) << c;
        // The first row past the wide channel can still be edited, so exactly one row was taken.
        EXPECT_TRUE(channels->item(2, 1)->flags() & Qt::ItemIsEditable);
        // Refused: the cell shows the width in force again.
        channels->item(2, 4)->setText(QStringLiteral("5"));
        QCoreApplication::processEvents();
        EXPECT_EQ(channels->item(2, 4)->text(), QStringLiteral("0"));

        // Disabled: no values, no nodes.
        dmx->detectedNodes().lockSetObject({{QStringLiteral("longName"), QStringLiteral("n")}}, QStringLiteral("k"));
        auto* iface = pane.findChild<QComboBox*>(QStringLiteral("networkAddressesButton"));
        iface->setCurrentIndex(0);
        // Called by hand because a combo box emits no activated signal when its index is set from
        // code.
        pane.networkAddressesButtonUsed();
        EXPECT_EQ(channels->item(0, 3)->text(), QStringLiteral("DISABLED"));
        EXPECT_EQ(pane.networkBrowserTableView()->rowCount(), 0);
        iface->setCurrentIndex(iface->findText(QStringLiteral("Automatic")));
        pane.networkAddressesButtonUsed();
        // The node put in above stayed with the manager while Art-Net was disabled; only the table
        // was empty, so it is listed again without a new poll.
        EXPECT_EQ(pane.networkBrowserTableView()->rowCount(), 1);

        // Auto set-up with nothing found sending leaves the port and shows the inputs' tab.
        pane.ioTabView()->setCurrentIndex(1);
        pane.autoSetupButtonUsed(PrefsDMX::Inputs);
        // The outputs' tab was chosen just before, so index 0 can only come from the set-up call.
        EXPECT_EQ(pane.ioTabView()->currentIndex(), 0);
        dmx->stop();
    }
    dmx->deleteAllPorts();
}

// A start on a port another program holds: one non-modal alert with the failed choice's title;
// the pop-up shows "Disabled" (not stored) while Art-Net is down. "Try Again" on a still-held port
// reports it once more; once the port is free it starts and the choice comes back.
TEST(M6LightingPrefsController, AFailedStartPutsUpOneAlertAndTryAgainStartsOnceThePortIsFree)
{
    PrefsDefaults::clearKeys(PrefsDMX::keys());
    auto holder = M5DMXManager::create(PLLightingSettings{0, 0});
    ASSERT_TRUE(holder->start());
    // The holder must be started first: only then is there a bound port to pass on, and the second
    // manager is sure to collide with it.
    const M5DMXManager::Ptr dmx = M5DMXManager::create(PLLightingSettings{holder->boundPort(), 0});
    // Only visible boxes count, so an alert that was closed but not yet deleted does not spoil the
    // totals.
    auto alerts = [] {
        QList<QMessageBox*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMessageBox*>(w); m && m->isVisible())
                shown.append(m);
        return shown;
    };
    {
        M6LightingPrefsController pane(nullptr, dmx);
        pane.awakeFromNib();
        EXPECT_TRUE(pane.didShowSetupWarning());
        QCoreApplication::processEvents();
        pane.refreshStatus();   // a later set-up change does not report it again
        QCoreApplication::processEvents();
        QList<QMessageBox*> shown = alerts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_FALSE(shown[0]->isModal()) << "a launch must not wait on it";
        EXPECT_EQ(shown[0]->windowTitle(), QStringLiteral("ArtNet Setup Failed"));
        EXPECT_EQ(shown[0]->text(), QStringLiteral("The network interface Automatic may be in use by another ArtNet application."));
        EXPECT_EQ(shown[0]->defaultButton()->text(), QStringLiteral("Disable ArtNet"));
        EXPECT_EQ(pane.networkAddressesButton()->currentText(), QStringLiteral("Disabled"));
        EXPECT_EQ(PrefsDMX::stored(), QStringLiteral("Automatic"));
        EXPECT_NE(dmx->status(), PLLightingManager::StatusRunning);

        auto tryAgain = [&](QMessageBox* m) {
            for (QAbstractButton* b : m->buttons())
                if (b->text() == QStringLiteral("Try Again"))
                    b->click();
            // Two passes, so that work queued while the first one runs also gets its turn.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };
        tryAgain(shown[0]);
        // Fetched anew, as the box just clicked may be closed and its pointer stale.
        shown = alerts();
        ASSERT_EQ(shown.size(), 1) << "still held: reported again, once";
        holder->stop();
        tryAgain(shown[0]);
        EXPECT_TRUE(alerts().isEmpty());
        EXPECT_EQ(dmx->status(), PLLightingManager::StatusRunning);
        EXPECT_EQ(pane.networkAddressesButton()->currentText(), QStringLiteral("Automatic"));
        EXPECT_FALSE(pane.didShowSetupWarning());

        // The loopback interface binds 127.0.0.1 and is stored.
        auto* iface = pane.networkAddressesButton();
        // Found by the entry's data, which is the interface name, not by its title. findData gives
        // -1 when there is no such interface, and the assertion then ends the test.
        const int lo = iface->findData(QStringLiteral("lo"));
        ASSERT_GE(lo, 0);
        EXPECT_EQ(iface->itemText(lo), QStringLiteral("lo (lo) - 127.0.0.1"));
        iface->setCurrentIndex(lo);
        pane.networkAddressesButtonUsed();
        // The address has its first octet in the highest byte: 0x7f is 127, followed by 0, 0 and
        // 1.
        EXPECT_EQ(dmx->artNetIPAddress(), 0x7f000001u);
        EXPECT_EQ(dmx->status(), PLLightingManager::StatusRunning);
        EXPECT_EQ(PrefsDMX::stored(), QStringLiteral("lo"));
        dmx->stop();
    }
}
