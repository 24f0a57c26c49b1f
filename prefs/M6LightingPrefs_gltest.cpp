#include "prefs/M6LightingPrefsController.h"

#include "prefs/models/PrefsDefaults.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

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
        channels->item(0, 4)->setText(QStringLiteral("1"));
        QCoreApplication::processEvents();
        EXPECT_EQ(channels->item(1, 4)->text(), QStringLiteral("-1"));
        for (int c = 0; c < channels->columnCount(); ++c)
            EXPECT_FALSE(channels->item(1, c)->flags() & Qt::ItemIsEnabled) << c;
        EXPECT_TRUE(channels->item(2, 1)->flags() & Qt::ItemIsEditable);
        // Refused: the cell shows the width in force again.
        channels->item(2, 4)->setText(QStringLiteral("5"));
        QCoreApplication::processEvents();
        EXPECT_EQ(channels->item(2, 4)->text(), QStringLiteral("0"));

        // Disabled: no values, no nodes.
        dmx->detectedNodes().lockSetObject({{QStringLiteral("longName"), QStringLiteral("n")}}, QStringLiteral("k"));
        auto* iface = pane.findChild<QComboBox*>(QStringLiteral("networkAddressesButton"));
        iface->setCurrentIndex(0);
        pane.networkAddressesButtonUsed();
        EXPECT_EQ(channels->item(0, 3)->text(), QStringLiteral("DISABLED"));
        EXPECT_EQ(pane.networkBrowserTableView()->rowCount(), 0);
        iface->setCurrentIndex(iface->findText(QStringLiteral("Automatic")));
        pane.networkAddressesButtonUsed();
        EXPECT_EQ(pane.networkBrowserTableView()->rowCount(), 1);

        // Auto set-up with nothing found sending leaves the port and shows the inputs' tab.
        pane.ioTabView()->setCurrentIndex(1);
        pane.autoSetupButtonUsed(PrefsDMX::Inputs);
        EXPECT_EQ(pane.ioTabView()->currentIndex(), 0);
        dmx->stop();
    }
    dmx->deleteAllPorts();
}
