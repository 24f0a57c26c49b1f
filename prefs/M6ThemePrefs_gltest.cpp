/*
 * Drives the theme preferences pane through its public calls and checks the pop-up, the stored
 * defaults, the theme files and the live color dictionaries against each other. The first test is
 * one long scenario in which each step starts from the list and selection left by the one before,
 * so its steps cannot be reordered. The second follows the family editors as the pane shows, swaps
 * and finally releases their views. The defaults, the color dictionaries and the alert responder
 * outlive a pane, so the scenario resets what it depends on.
 */
#include "prefs/M6ThemePrefsController.h"

#include "prefs/models/M6ThemeFile.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "plugins/sequencing/StepSequencer.h"
#include "plugins/timing/models/PLWaveform.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeQuadColorManager.h"
#include "ui/controls/ColorManagerProtocol.h"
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
    // Drops any count left by an earlier run, so the 1 expected below comes from loading this
    // pane.
    d.removeObjectForKey("forceColorThemeUpdateSem");
    QDir(M6ThemeStore::standardFolders().user + "/themes").removeRecursively();   // this run's own home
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
    // With the button marker above, four families get one edit each, so a family left out of
    // saving or loading shows up as a mismatch below.
    const auto quads = CompositeeQuad::_compQuadColorManager();
    quads->setColorForKey("vertexColor", QColor(1, 2, 3));
    PLWaveform::_waveformColorDict().insert("curve", QColor(4, 5, 6));
    StepSequencer::_stepSequencerColorDict().insert("boolFill", QColor(7, 8, 9));
    pane.saveColorsAsUsed("Stage");
    // The empty string is a row of its own between the standard theme and the saved ones; it
    // counts in the size check further down.
    EXPECT_EQ(items(popUp), (QStringList{"Standard Theme", "", "Stage"}));
    EXPECT_EQ(popUp->currentText(), "Stage");
    ThemeColorStore::buttonColorDict().remove("marker");
    // The live values are spoiled before the load; otherwise the checks below would pass even if
    // loading did nothing.
    quads->setColorForKey("vertexColor", QColor(200, 0, 0));
    PLWaveform::_waveformColorDict().insert("curve", QColor(200, 0, 0));
    StepSequencer::_stepSequencerColorDict().insert("boolFill", QColor(200, 0, 0));
    popUp->setCurrentIndex(popUp->findText("Stage"));
    pane.themePopUpButtonUsed();
    EXPECT_EQ(ThemeColorStore::buttonColorDict().value("marker").toDouble(), 42.0);
    EXPECT_EQ(quads->vertexColor(), QColor(1, 2, 3));
    EXPECT_EQ(PLWaveform::_waveformColorDict().value("curve").value<QColor>(), QColor(4, 5, 6));
    EXPECT_EQ(StepSequencer::_stepSequencerColorDict().value("boolFill").value<QColor>(), QColor(7, 8, 9));

    pane.renameThemeUsed("../Stage");   // refused: stays inside the themes folder
    EXPECT_EQ(popUp->currentText(), "Stage");
    pane.renameThemeUsed("Club");
    EXPECT_EQ(items(popUp), (QStringList{"Standard Theme", "", "Club"}));

    QTemporaryDir outside;
    const QString file = outside.filePath("Club.mirxcolors");
    // The copy keeps the name "Club" outside the themes folder, so its import collides with the
    // listed theme and comes in as "Club(2)".
    ASSERT_TRUE(QFile::copy(pane.store().pathForCurrentTheme(), file));
    QStringList asked, told;
    int answer = 1001;
    // The responder holds references to these locals, so it has to be reset before the test
    // returns. It reads answer at each alert, which lets later steps choose another button by
    // assigning to it.
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        asked.append(r.title);
        told.append(r.message);
        return PLAlertAnswer{answer, false};
    });
    // The one stored comes in; the refused one is told, by name and why.
    pane.importThemeUsed({file, outside.filePath("missing.mirxcolors")});
    EXPECT_EQ(items(popUp), (QStringList{"Standard Theme", "", "Club", "Club(2)"}));
    EXPECT_EQ(popUp->currentText(), "Club(2)");
    EXPECT_EQ(asked, QStringList{"Theme Not Imported"});
    EXPECT_TRUE(told.value(0).contains("“missing.mirxcolors” was not imported. There is no file there.")) << qPrintable(told.value(0));
    asked.clear();
    pane.deleteCurrentThemeUsed();   // "Cancel"
    EXPECT_EQ(items(popUp).size(), 4);
    answer = 1000;
    // The selected "Club(2)" goes: four rows become three, and the selection falls back to the
    // standard theme, which cannot be saved over.
    pane.deleteCurrentThemeUsed();
    EXPECT_EQ(asked, (QStringList{"Delete Theme?", "Delete Theme?"}));
    EXPECT_EQ(items(popUp), (QStringList{"Standard Theme", "", "Club"}));
    EXPECT_EQ(popUp->currentText(), "Standard Theme");
    EXPECT_FALSE(pane.editorSaveButton()->isEnabled());

    // Unsaved edits are not dropped by choosing another theme: "Review Changes" keeps them and
    // the previous theme selected; "Save" writes them to the theme they belong to first.
    popUp->setCurrentIndex(popUp->findText("Club"));
    pane.themePopUpButtonUsed();
    pane.store().setEditorDirtyState(true);
    // "Club" was saved with marker 42, so 7 tells the unsaved edit from the stored value.
    ThemeColorStore::buttonColorDict().insert("marker", 7.0);
    asked.clear();
    answer = 1002;
    popUp->setCurrentIndex(0);
    pane.themePopUpButtonUsed();
    EXPECT_EQ(asked, QStringList{"Unsaved Changes"});
    // Keeping the edits put the selection back on "Club", which is why index 0 has to be chosen
    // again below.
    EXPECT_EQ(popUp->currentText(), "Club");
    EXPECT_EQ(ThemeColorStore::buttonColorDict().value("marker").toDouble(), 7.0);
    answer = 1000;
    popUp->setCurrentIndex(0);
    pane.themePopUpButtonUsed();
    EXPECT_EQ(popUp->currentText(), "Standard Theme");
    // Reads the file, since the live dictionary no longer shows what was written for "Club" once
    // another theme is loaded.
    QFile saved(pane.store().pathForThemeTitled("Club"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const auto theme = M6ThemeFile::decode(saved.readAll());
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->value("buttonColorDict").toMap().value("marker").toDouble(), 7.0);
    PLFoundationSeams::alertResponder.reset();
    ThemeColorStore::buttonColorDict().remove("marker");
}

} // namespace

namespace {

TEST(M6ThemePrefsController, TheEditorPopUpHostsTheFamilyEditors)
{
    // Filled inside the block and compared after it, when the pane and its combo box are gone.
    QStringList titles;
    {
        M6ThemePrefsController pane;
        pane.awakeFromNib();
        QComboBox* editors = pane.editorPopUpButton();
        for (int i = 0; i < editors->count(); ++i)
            titles.append(editors->itemText(i));
        // Built when shown: the loaded pane holds no editor, and a choice made meanwhile waits.
        EXPECT_EQ(pane.shownEditor(), nullptr);
        editors->setCurrentIndex(editors->findText("Windows"));
        EXPECT_EQ(pane.shownEditor(), nullptr);
        editors->setCurrentIndex(0);
        pane.show();
        EXPECT_EQ(pane.shownEditor(), M6ThemePrefsController::colorManagerForTag(0));
        EXPECT_TRUE(pane.isAncestorOf(M6ThemePrefsController::colorManagerForTag(0)->view()));
        editors->setCurrentIndex(editors->findText("Buttons"));
        // A tag is not a row number: "Buttons" sits at index 3 but answers to tag 4, because tag 3
        // has no editor.
        ColorManagerProtocol* buttons = M6ThemePrefsController::colorManagerForTag(4);
        ASSERT_EQ(pane.shownEditor(), buttons);
        EXPECT_TRUE(pane.isAncestorOf(buttons->view()));
        EXPECT_FALSE(pane.isAncestorOf(M6ThemePrefsController::colorManagerForTag(0)->view()));
    }
    // The editors keep their views when the pane goes.
    ASSERT_NE(M6ThemePrefsController::colorManagerForTag(4)->view(), nullptr);
    // A view still parented to the pane would have been deleted with it, as Qt deletes child
    // widgets.
    EXPECT_EQ(M6ThemePrefsController::colorManagerForTag(4)->view()->parent(), nullptr);
    EXPECT_EQ(titles, (QStringList{"Inspectors", "Windows", "Object Chains", "Buttons", "Sliders", "Audio Analysis", "Control Surface",
                                   "Data Looper", "Media Bin", "Composition Quad", "Level Views", "Waveforms", "Step Sequencer", "Sticky Notes"}));
    for (int tag : {3, 15, -1})
        EXPECT_EQ(M6ThemePrefsController::colorManagerForTag(tag), nullptr) << tag;
    // Runs from one below the first tag to one past the last, so both lookups must agree on the
    // gap at 3 and at both ends.
    for (int tag = -1; tag <= 15; ++tag)
        EXPECT_EQ(M6ThemePrefsController::hasEditorForTag(tag), M6ThemePrefsController::colorManagerForTag(tag) != nullptr) << tag;
}

} // namespace
