#include "prefs/M6ThemePrefsController.h"

#include "prefs/models/M6ThemeFile.h"

#include "platform/foundation/UserDefaults.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

TEST(M6ThemePrefsController, ThePopUpFollowsSaveRenameImportAndDelete)
{
    UserDefaults& d = UserDefaults::standardUserDefaults();
    d.removeObjectForKey("forceColorThemeUpdateSem");
    M6ThemePrefsController pane;
    pane.awakeFromNib();
    EXPECT_EQ(d.objectForKey("forceColorThemeUpdateSem").toLongLong(), 1);
    EXPECT_EQ(d.stringForKey("colorTheme"), "Standard Theme");
    EXPECT_TRUE(M6ThemeFile::decode(d.dataForKey("colors")));
    QComboBox* popUp = pane.themePopUpButton();
    EXPECT_EQ(popUp->currentText(), "Standard Theme");
    EXPECT_FALSE(pane.editorSaveButton()->isEnabled());

    // An edit of a live family is captured by Save As and comes back on load.
    ThemeColorStore::buttonColorDict().insert("marker", 42.0);
    pane.saveColorsAsUsed("Stage");
    EXPECT_EQ(items(popUp), (QStringList{"Standard Theme", "", "Stage"}));
    EXPECT_EQ(popUp->currentText(), "Stage");
    ThemeColorStore::buttonColorDict().remove("marker");
    popUp->setCurrentIndex(popUp->findText("Stage"));
    pane.themePopUpButtonUsed();
    EXPECT_EQ(ThemeColorStore::buttonColorDict().value("marker").toDouble(), 42.0);

    pane.renameThemeUsed("../Stage");   // refused: stays inside the themes folder
    EXPECT_EQ(popUp->currentText(), "Stage");
    pane.renameThemeUsed("Club");
    EXPECT_EQ(items(popUp), (QStringList{"Standard Theme", "", "Club"}));

    QTemporaryDir outside;
    const QString file = outside.filePath("Club.mirxcolors");
    ASSERT_TRUE(QFile::copy(pane.store().pathForCurrentTheme(), file));
    pane.importThemeUsed(file);
    EXPECT_EQ(items(popUp), (QStringList{"Standard Theme", "", "Club", "Club(2)"}));

    pane.deleteCurrentThemeUsed();
    EXPECT_EQ(items(popUp), (QStringList{"Standard Theme", "", "Club(2)"}));
    EXPECT_EQ(popUp->currentText(), "Standard Theme");
    EXPECT_FALSE(pane.editorSaveButton()->isEnabled());
}

} // namespace
