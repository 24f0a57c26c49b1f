// The preferences window: its 25 rows, what loading stores into empty settings, what each pane's
// Restore Defaults stores, and the sidebar's switching rules.
#include "prefs/M6PrefsMediaPanes.h"
#include "prefs/M6PrefsPaneController.h"
#include "prefs/M6PrefsWindowController.h"
#include "prefs/models/PrefsAppModels.h"
#include "prefs/models/PrefsMediaFiles.h"
#include "prefs/models/PrefsRecording.h"

#include "app/services/PLStatChecker.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// This is the process-wide settings object, so whatever one test leaves stored is seen by the next
// one.
UserDefaults& standard()
{
    return UserDefaults::standardUserDefaults();
}

// The keys the settings file holds now.
QSet<QString> storedKeys()
{
    // Values are read back from the file and not from the object, so pending writes must reach the
    // disk first or the set would lag behind.
    standard().synchronize();
    const QVariantMap all = PLPropertyList::readFile(standard().filePath()).toMap();
    return QSet<QString>(all.keyBegin(), all.keyEnd());
}

// QSet iterates in no fixed order; sorting makes two equal sets compare equal as lists and keeps
// failure output readable.
QStringList sorted(const QSet<QString>& keys)
{
    QStringList list(keys.begin(), keys.end());
    list.sort();
    return list;
}

QSet<QString> setOf(const QStringList& keys)
{
    return QSet<QString>(keys.begin(), keys.end());
}

} // namespace

TEST(M6PrefsWindow, RowsLoadingAndRestoringEachPane)
{
    PLStatChecker::initialize();   // at launch before the window: it stores the rendering keys it keeps
    // Taken after PLStatChecker has stored its keys and before the controller exists, so the later
    // subtraction leaves what building the window added. Moving either line would shift keys into
    // the wrong group.
    const QSet<QString> before = storedKeys();
    M6PrefsWindowController controller;
    M6PrefsListController* list = controller.prefsListController();
    const auto& panes = list->panesArray();

    struct Row {
        const char* title;
        const char* shortTitle;
        bool group;
    };
    // Five rows are headings (true) and twenty are panes. Four short titles differ from the long
    // ones, such as "Projects" for "Project Loading"; the sidebar test relies on that one for the
    // button text. The titles go through fromUtf8 because "NDI®" is not plain ASCII.
    const Row rows[] = {
        {"Application", "Application", true}, {"General", "General", false}, {"User Paths", "User Paths", false},
        {"Project Loading", "Projects", false}, {"Themes", "Themes", false}, {"Permissions", "Permissions", false},
        {"Media", "Media", true}, {"Media Files", "Files", false}, {"Movie", "Movie", false},
        {"Audio", "Audio", false}, {"NDI®", "NDI®", false}, {"Vuo", "Vuo", false},
        {"Data IO", "Data IO", true}, {"MIDI", "MIDI", false}, {"OSC", "OSC", false}, {"DMX", "DMX", false},
        {"UI Controls", "UI Controls", true}, {"Buttons", "Buttons", false}, {"Sliders", "Sliders", false},
        {"Section Presets", "Presets", false}, {"Usage Graph", "Usage Graph", false},
        {"Outputs", "Outputs", true}, {"Rendering", "Rendering", false}, {"Recording", "Recording", false},
        {"Advanced Rendering", "Advanced", false},
    };
    // Fatal on purpose: the loop below indexes rows by the pane count, so a longer pane list would
    // read past the array.
    ASSERT_EQ(panes.size(), std::size(rows));
    for (size_t i = 0; i < panes.size(); ++i) {
        SCOPED_TRACE(rows[i].title);
        EXPECT_EQ(panes[i]->paneTitle(), QString::fromUtf8(rows[i].title));
        EXPECT_EQ(panes[i]->paneShortTitle(), QString::fromUtf8(rows[i].shortTitle));
        EXPECT_EQ(panes[i]->isGroup(), rows[i].group);
    }

    // Empty settings: loading stores the factory value of exactly the settings the panes default
    // (the user folder's reader stores its own when the User Paths pane shows it).
    // The load applies the interface pop-up, which stores its choice unless an earlier case did.
    const QSet<QString> loaded = storedKeys() - before - QSet<QString>{"preferredArtNetInterface"};
    // Taken from the model's own key list, so a key added there is expected here without editing
    // the test. The keys of the other panes are written out by hand below and must be extended
    // when a pane starts storing a new default.
    QSet<QString> mediaFiles = setOf(PrefsMediaFiles::keys());
    mediaFiles -= QSet<QString>{"FileDefaultTextStyle", "FileDefaultImageStyle"};   // no styles to choose from
    const QSet<QString> defaulted = {"hideDock", "showStartingPointWindow", "layerGroupSpriteManagerSnapGlobal",
                                     "triggerPresetOnOpen", "UserPath", "PLCaptureDefaultDestination",
                                     "PLAVFExportDefaultImgTypeIdentifier", "PLAVFExportDefaultVideoCodecIdentifier",
                                     "PLAVFExportDefaultAudioCodecIdentifier", "MirxMovieAudioPitchMode", "ndiExtIPs",
                                     "audioClippingProtection", "colors", "colorTheme", "forceColorThemeUpdateSem", "MSAAAmount",
                                     "PLMIDIUseNaturalNoteNamesFlag", "fourteenBitMIDI", "BoolRxrDefMIDITriggerMode",
                                     "defaultMIDIClockSrc"};
    EXPECT_EQ(sorted(loaded), sorted(mediaFiles + defaulted))
        << "not defaulted: " << QStringList(sorted(loaded - (mediaFiles + defaulted))).join(QLatin1Char(' ')).toStdString()
        << "; missing: " << QStringList(sorted((mediaFiles + defaulted) - loaded)).join(QLatin1Char(' ')).toStdString();
    // The union of the panes' keys serves three purposes: it shows which loaded keys no pane
    // claims, it is the set seeded before each restore, and it is the set removed at the end.
    QSet<QString> owned;
    for (const M6PrefsPaneController* pane : panes)
        owned += setOf(pane->paneKeys());
    // The Themes pane's one-time flag outlives its Restore Defaults, so no pane clears it.
    EXPECT_EQ(QSet<QString>(loaded).subtract(owned), QSet<QString>{"forceColorThemeUpdateSem"});

    // Restore Defaults on one pane: its own keys end as listed, every other key stays.
    struct Restore {
        const char* title;
        // A key the pane owns but that is not in this map must be absent after the restore. An
        // empty map, as for Sliders, therefore expects all of the pane's keys to be gone.
        QVariantMap stored;
    };
    // Panes are looked up by their long title, so the entries can stand in any order. A pane's
    // restore is exercised only if it has an entry here.
    const Restore restores[] = {
        {"General",
         {{"hideDock", false}, {"showStartingPointWindow", qint64(1)}, {"layerGroupSpriteManagerSnapGlobal", true},
          {"installationMode", false}, {"lockMode", false}, {"itemRenderingFPS", 20.0},
          {"showLayerThumbRGB", true}, {"showLayerThumbAlpha", false}}},
        {"User Paths", {{"UserPath", PrefsUserPath::defaultUserPath()}}},
        {"Project Loading", {{"triggerPresetOnOpen", qint64(1)}}},
        {"Buttons",
         {{"buttonSoftTakeoverMode", qint64(0)}, {"buttonSoftTakeoverDSMode", qint64(0)},
          {"buttonEchoMIDINoteOn", 127.0}, {"buttonEchoMIDINoteOff", 0.0}}},
        {"Sliders", {}},
        {"Movie", {{"MirxMovieAudioPitchMode", qint64(3)}}},
        {"Media Files",
         {{"MaxFilePreloadPerPage", qint64(20)}, {"BaseQuantizationBPM", qint64(120)},
          {"FileDefaultLockState", qint64(0)}, {"FileDefaultRevertState", qint64(0)},
          {"FileDefaultCustomFXState", qint64(0)}, {"MediaBinPreloadDefault", qint64(0)},
          {"FileDefaultPrecomputeDurInMeasures", qint64(0)}, {"FileDefaultSizeMode", qint64(0)},
          {"FileDefaultSizeWidth", qint64(1280)}, {"FileDefaultSizeHeight", qint64(720)},
          {"FileDefaultFPS", qint64(30)}, {"FileMaxImageSizeMode", qint64(0)}, {"FileMaxImageSize", qint64(4096)},
          {"QTFilePreloadMode", qint64(0)}}},
        {"Usage Graph", {{"showHWUsageMenuBarItem", true}}},
        {"Advanced Rendering", {{"displayDrivenRenderer", true}, {"audioClippingProtection", true}}},
        {"NDI®", {{"ndiExtIPs", QVariantList{}}}},
        {"Vuo", {}},
        {"Recording",
         {{"PLCaptureDefaultDestination", PrefsRecording::defaultDestination()},
          {"PLAVFExportDefaultImgTypeIdentifier", qint64(2)}, {"PLAVFExportDefaultVideoCodecIdentifier", "jpeg"},
          {"PLAVFExportDefaultAudioCodecIdentifier", qint64(1819304813)}}},
        {"Section Presets", {{"SPDisableAfterWrite2", true}}},
        {"Audio",
         {{"QTAudioDefaultDevice", "<System Default Output>"}, {"QTAudioPreviewDevice", "<System Default Output>"}}},
        {"Rendering",
         {{"MSAAAmount", qint64(1)}, {"defaultCanvasWidth", 1920.0}, {"defaultCanvasHeight", 1080.0},
          {"defaultCanvasFPS", 30.0}, {"defaultLayerFPS", 30.0}, {"skipCanvasRender", qint64(0)},
          {"applyFXToDuplicateFrames", false}, {"CIQCWarningKeyv2", qint64(0)}}},
    };
    // A text that no entry in the table expects, so a key of another pane that was rewritten or
    // removed shows up as a mismatch.
    const QString sentinel = QStringLiteral("sentinel");
    for (const Restore& r : restores) {
        SCOPED_TRACE(r.title);
        M6PrefsPaneController* pane = list->findPaneByTitle(QString::fromUtf8(r.title));
        ASSERT_NE(pane, nullptr);
        // Each round seeds the keys of all panes again, which wipes the results of the previous
        // round. For the "User Paths" entry, "UserPath" must end as the default path while
        // "hideDock", owned by another pane, must still read "sentinel".
        for (const QString& key : owned)
            standard().setObject(sentinel, key);
        pane->resetToDefaults();
        const QSet<QString> mine = setOf(pane->paneKeys());
        for (const QString& key : owned) {
            // Keys of other panes are settled first: they must still hold the seed, which shows
            // that the restore stayed within its own pane.
            if (!mine.contains(key)) {
                EXPECT_EQ(standard().objectForKey(key).toString(), sentinel) << qPrintable(key);
                continue;
            }
            // Absence is checked with hasKey, since reading a missing key could not be told from
            // reading an empty value.
            if (!r.stored.contains(key)) {
                EXPECT_FALSE(standard().hasKey(key)) << qPrintable(key);
                continue;
            }
            ASSERT_TRUE(standard().hasKey(key)) << qPrintable(key);
            const QVariant want = r.stored.value(key);
            const QVariant got = standard().objectForKey(key);
            // Text is compared as text. Numbers and flags are compared as doubles, so the type
            // that comes back from the settings does not matter: an expected true matches a stored
            // 1, and an expected 20.0 matches an integer 20.
            if (want.metaType().id() == QMetaType::QString)
                EXPECT_EQ(got.toString(), want.toString()) << qPrintable(key);
            else
                EXPECT_EQ(got.toDouble(), want.toDouble()) << qPrintable(key);
        }
    }
    // Leaves the settings without pane keys for later tests. The theme flag
    // "forceColorThemeUpdateSem" belongs to no pane's keys, so it survives this loop.
    for (const QString& key : owned)
        standard().removeObjectForKey(key);
}

TEST(M6PrefsWindow, SidebarSwitching)
{
    M6PrefsWindowController controller;
    M6PrefsListController* list = controller.prefsListController();
    // The widgets are found by object name, so renaming one in the window code makes the lookup
    // return null and stops the test at the assertion below.
    auto* sidebar = controller.window()->findChild<QListWidget*>(QStringLiteral("prefsSidebar"));
    auto* label = controller.window()->findChild<QLabel*>(QStringLiteral("prefsPaneLabel"));
    auto* restore = controller.window()->findChild<QPushButton*>(QStringLiteral("prefsRestoreDefaults"));
    ASSERT_TRUE(sidebar && label && restore);

    // Nothing shown: an empty header and the plain button title.
    EXPECT_EQ(list->selectedPane(), nullptr);
    EXPECT_EQ(label->text(), QString());
    EXPECT_EQ(restore->text(), QStringLiteral("Restore Defaults"));

    // Switching takes the long title. The header is then built from the long title and the button
    // from the short one, hence "Project Loading Settings" beside "Restore Projects Defaults".
    list->switchToPaneWithTitle(QStringLiteral("Project Loading"));
    M6PrefsPaneController* shown = list->currentPrefsPaneController();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->paneTitle(), QStringLiteral("Project Loading"));
    EXPECT_TRUE(shown->paneIsActive());
    EXPECT_EQ(label->text(), QStringLiteral("Project Loading Settings"));
    EXPECT_EQ(restore->text(), QStringLiteral("Restore Projects Defaults"));
    // isHidden() tells whether the button itself was hidden; isVisible() would also depend on the
    // window being on screen.
    EXPECT_FALSE(restore->isHidden());

    // A heading, an unknown title and no title leave the shown pane.
    sidebar->setCurrentRow(0);
    list->switchToPaneWithTitle(QStringLiteral("Nope"));
    list->switchToPaneWithTitle(QString());
    // One pointer comparison after all three attempts: row 0 is the "Application" heading, "Nope"
    // matches no row, and the null string names nothing. If any of them had switched panes, the
    // pointer or the active flag would differ.
    EXPECT_EQ(list->currentPrefsPaneController(), shown);
    EXPECT_TRUE(shown->paneIsActive());

    // The first pane is still queried after the switch, so leaving a pane must deactivate it
    // without destroying it.
    list->switchToPaneWithTitle(QStringLiteral("MIDI"));
    EXPECT_EQ(label->text(), QStringLiteral("MIDI Settings"));
    EXPECT_FALSE(shown->paneIsActive());
    EXPECT_EQ(restore->text(), QStringLiteral("Restore MIDI Defaults"));
    EXPECT_FALSE(restore->isHidden());
}

TEST(M6PrefsWindow, MoviePitchModeShowsWhatTheEngineReads)
{
    // The value is stored before the pane is made, so the pane meets it as an existing setting and
    // not as an empty one to fill with a default.
    standard().setInteger(2, QStringLiteral("MirxMovieAudioPitchMode"));
    M6MoviePrefsController pane;
    // No window builds this pane, so the test makes the call that loads the settings into the
    // controls.
    pane.awakeFromNib();
    auto* pitch = pane.findChild<QComboBox*>(QStringLiteral("pitchModePopUp"));
    ASSERT_TRUE(pitch);
    // A stored 2 is shown as the entry whose data is 1, while the setting itself stays 2: showing
    // a value must not write it back. Restoring then moves both the pop-up and the setting to 3.
    EXPECT_EQ(pitch->currentData().toInt(), 1);
    EXPECT_EQ(standard().integerForKey(QStringLiteral("MirxMovieAudioPitchMode")), 2);
    pane.resetToDefaults();
    EXPECT_EQ(pitch->currentData().toInt(), 3);
    EXPECT_EQ(standard().integerForKey(QStringLiteral("MirxMovieAudioPitchMode")), 3);
    // Removed so that a later test that loads the window finds this setting empty again.
    standard().removeObjectForKey(QStringLiteral("MirxMovieAudioPitchMode"));
}
