/*
 * Drives the inspector, window, level meter and button colour editors through their named
 * controls, then checks what was stored, which redraw notifications went out in which order, and
 * what the controls show. Each test builds its own dictionary and hands its address to a manager
 * declared after it, so the dictionary outlives the manager. Stored values are read back by
 * slash-separated path from the dictionary's root. Notifications are collected only while a
 * recorder is in scope, so set-up edits made before it is declared do not count.
 */
#include "ui/workspace/inspectors/ButtonColorManager.h"
#include "ui/workspace/inspectors/InspObjectColorManager.h"
#include "ui/workspace/inspectors/LevelViewColorManager.h"
#include "ui/workspace/inspectors/ModularWindowColorManager.h"

#include "ui/controls/models/ThemeColorStore.h"

#include "platform/foundation/NotificationCenter.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

using Well = ThemeColorManager::ColorWell;

// Records the redraw notifications posted while it lives, in order.
struct Posted {
    // The callback keeps only names starting with PLRedraw, so other traffic on the default centre
    // cannot upset the exact list comparisons. It writes through this, so a recorder must stay
    // where it was constructed.
    Posted()
    {
        token = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
            QString(), nullptr, [this](const PLNotification& n) {
                if (n.name.startsWith(QLatin1String("PLRedraw")))
                    names.append(n.name);
            }));
    }
    QStringList names;
    // Declared after names and therefore destroyed first: the list still exists while the token
    // goes away.
    PLObserverToken token;
};

// Walks one map level per key, so "tableAttribs/textAttribs/NSColor" takes three steps. A missing
// key, or a value that is no map, gives an invalid variant instead of an error. It works on copies
// and never changes the dictionary.
QVariant at(const QVariantMap& d, const QString& path)
{
    QVariant v = d;
    for (const QString& k : path.split(QLatin1Char('/')))
        v = v.toMap().value(k);
    return v;
}

// Returns the dictionary by value, so edits made in one test do not reach another.
QVariantMap dictFor(const char* key)
{
    return ThemeColorStore::buildColorDict(QString::fromLatin1(key), QVariant());
}

// Spelled out as literals, so a renamed notification shows up as a failed comparison.
const QString kLabels = QStringLiteral("PLRedrawLabelsNotification");
const QString kTables = QStringLiteral("PLRedrawTablesNotification");
const QString kInsps = QStringLiteral("PLRedrawInspectorsNotification");
const QString kWins = QStringLiteral("PLRedrawWindowsNotification");

TEST(ThemeColorManagers, ColourEditsStoreInPlaceAndPostInOrder)
{
    QVariantMap insp = dictFor(ThemeColorStore::kInspectorObjectColorDict);
    QVariantMap win = dictFor(ThemeColorStore::kWindowColorDict);
    InspectorObjectColorManager inspManager(&insp);
    ModularWindowColorManager winManager(&win);
    struct Case {
        ThemeColorManager* manager;
        QVariantMap* dict;
        const char* well;
        QString path;
        QStringList posted;
    };
    // Each row gives the well, the path from the dictionary's root and the expected posts. Entries
    // with an extra notification expect it before the family's; titleBar, titleBarText and
    // frontTab have none and expect the family alone. The window paths start with "unlocked"
    // because the locked box is not checked here.
    const Case cases[] = {
        {&inspManager, &insp, "fill", "fill", {kLabels, kInsps}},
        {&inspManager, &insp, "labelText", "textLabelAttribs/NSColor", {kLabels, kInsps}},
        {&inspManager, &insp, "tableText", "tableAttribs/textAttribs/NSColor", {kTables, kInsps}},
        {&inspManager, &insp, "tableSelection", "tableAttribs/selection", {kTables, kInsps}},
        {&inspManager, &insp, "titleBar", "titleBar", {kInsps}},
        {&inspManager, &insp, "titleBarText", "titleBarFontAttribs/NSColor", {kInsps}},
        {&winManager, &win, "background", "unlocked/ModWindowColorBG", {kLabels, kWins}},
        {&winManager, &win, "labelText", "unlocked/ModWindowColorLabelAttribs/NSColor", {kLabels, kWins}},
        {&winManager, &win, "tableFrame", "unlocked/tableAttribs/frame", {kTables, kWins}},
        {&winManager, &win, "frontTab", "unlocked/frontTab", {kWins}},
    };
    // Deliberately not in RGB form: QColor's comparison also looks at the colour model, so this
    // value stored as it is would differ from its own toRgb(). Converted, it is roughly red 0.25,
    // green 0.5, blue 0.5.
    const QColor hsv = QColor::fromHsvF(0.5f, 0.5f, 0.5f);
    for (const Case& c : cases) {
        Well* well = c.manager->control<Well>(QString::fromLatin1(c.well));
        // Stops the test on a misspelt control name before the null pointer is used.
        ASSERT_NE(well, nullptr) << c.well;
        // A fresh recorder for each row, so the list holds only what this one edit posted.
        Posted posted;
        // The second argument makes the well report the change, which is what reaches the manager;
        // without it only the shown colour would change.
        well->setColor(hsv, true);
        EXPECT_EQ(posted.names, c.posted) << c.well;
        const QVariant stored = at(*c.dict, c.path);
        EXPECT_EQ(stored.value<QColor>(), stored.value<QColor>().toRgb()) << c.well;   // converted
        EXPECT_EQ(stored.value<QColor>(), hsv.toRgb()) << c.well;
    }
    // A sender that is no well of the panel stores nothing but still posts the family.
    const QVariantMap before = insp;
    // Has no parent and is not in the panel, so the manager cannot match it to an entry; the
    // handler is therefore called directly.
    Well stranger;
    Posted posted;
    inspManager.colorAttributeChanged(&stranger);
    EXPECT_EQ(posted.names, QStringList{kInsps});
    EXPECT_EQ(insp, before);
    // Without a dictionary nothing happens.
    InspectorObjectColorManager none(nullptr);
    posted.names.clear();
    // The panel and its wells are built even when the manager has no dictionary, so the lookup
    // still succeeds.
    none.control<Well>(QStringLiteral("fill"))->setColor(Qt::red, true);
    EXPECT_TRUE(posted.names.isEmpty());
}

TEST(ThemeColorManagers, FontEdits)
{
    QVariantMap insp = dictFor(ThemeColorStore::kInspectorObjectColorDict);
    InspectorObjectColorManager m(&insp);
    // Fills the controls from the dictionary; the two checks below compare them with the stored
    // font.
    m.pushColorsToUI();
    const QFont shown = at(insp, QStringLiteral("tableAttribs/textAttribs/NSFont")).value<QFont>();
    EXPECT_EQ(m.control<QLineEdit>(QStringLiteral("tableFont"))->text(), shown.family());
    EXPECT_EQ(m.control<QLabel>(QStringLiteral("tableFontSizeLabel"))->text(), QString::asprintf("%f", shown.pointSizeF()));

    Posted posted;
    // The slider's own change signal starts the edit. A slider signals only when its value really
    // changes, so 21 has to lie in its range and differ from the value it holds.
    m.control<QSlider>(QStringLiteral("tableFontSize"))->setValue(21);
    EXPECT_EQ(posted.names, (QStringList{kTables, kInsps}));
    EXPECT_EQ(at(insp, QStringLiteral("tableAttribs/textAttribs/NSFont")).value<QFont>().pointSizeF(), 21);
    // "%f" prints six decimals, so the label reads "21.000000".
    EXPECT_EQ(m.control<QLabel>(QStringLiteral("tableFontSizeLabel"))->text(), QString::asprintf("%f", 21.0));

    // An unknown family stores nothing and shows 0, but still posts.
    posted.names.clear();
    auto* name = m.control<QLineEdit>(QStringLiteral("labelFont"));
    const QVariant before = at(insp, QStringLiteral("textLabelAttribs/NSFont"));
    name->setText(QStringLiteral("No Such Family 0x51"));
    // Setting the text from code does not count as finished editing in a QLineEdit, so the handler
    // is called by hand with the field as sender.
    m.fontAttributeChanged(name);
    EXPECT_EQ(at(insp, QStringLiteral("textLabelAttribs/NSFont")), before);
    EXPECT_EQ(m.control<QLabel>(QStringLiteral("labelFontSizeLabel"))->text(), QString::asprintf("%f", 0.0));
    EXPECT_EQ(posted.names, (QStringList{kLabels, kInsps}));
}

TEST(ThemeColorManagers, WindowEditorSwitchesBetweenLockedAndUnlocked)
{
    QVariantMap win = dictFor(ThemeColorStore::kWindowColorDict);
    ModularWindowColorManager m(&win);
    auto* locked = m.control<QCheckBox>(QStringLiteral("locked"));
    auto* bar = m.control<Well>(QStringLiteral("titleBar"));
    // Without a checked box the panel shows the unlocked entry, which the next check relies on.
    m.pushColorsToUI();
    EXPECT_EQ(bar->color(), at(win, QStringLiteral("unlocked/ModWindowColorTitleBar")).value<QColor>());
    locked->setChecked(true);   // re-shows the other entry
    EXPECT_EQ(bar->color(), at(win, QStringLiteral("locked/ModWindowColorTitleBar")).value<QColor>());
    // Taken before the edit, to show that the same well now writes to the locked part and leaves
    // the unlocked one alone.
    const QVariant unlockedBefore = at(win, QStringLiteral("unlocked/ModWindowColorTitleBar"));
    bar->setColor(QColor(1, 2, 3), true);
    EXPECT_EQ(at(win, QStringLiteral("locked/ModWindowColorTitleBar")).value<QColor>(), QColor(1, 2, 3));
    EXPECT_EQ(at(win, QStringLiteral("unlocked/ModWindowColorTitleBar")), unlockedBefore);
}

TEST(ThemeColorManagers, LevelMetersStoreOnlyWhereTheMeterExists)
{
    QVariantMap level = dictFor(ThemeColorStore::kLevelViewColorDict);
    // Removes the enclosing map of one meter, so its colour has nowhere to go.
    level.remove(QStringLiteral("titleBarLevelView"));
    LevelViewColorManager m(&level);
    Posted posted;
    m.control<Well>(QStringLiteral("previewLevel"))->setColor(QColor(9, 9, 9), true);
    // The missing map is not created for this edit, yet the notification still goes out; hence two
    // equal names are expected below, one for each well.
    m.control<Well>(QStringLiteral("titleBarLevel"))->setColor(QColor(9, 9, 9), true);
    EXPECT_EQ(at(level, QStringLiteral("previewLevelView/levelColor")).value<QColor>(), QColor(9, 9, 9));
    EXPECT_FALSE(level.contains(QStringLiteral("titleBarLevelView")));
    EXPECT_EQ(posted.names, (QStringList{QStringLiteral("PLRedrawLevelsNotification"),
                                         QStringLiteral("PLRedrawLevelsNotification")}));
}

const QString kButtons = QStringLiteral("PLRedrawButtonsNotification");

TEST(ThemeColorManagers, ButtonEditsFollowVariantAndState)
{
    QVariantMap buttons = dictFor(ThemeColorStore::kButtonColorDict);
    ButtonColorManager m(&buttons);
    // Row 2 stands for "off" and row 0 for "on"; the row supplies the prefix of the stored key, as
    // in offFillColor and onFillColor.
    EXPECT_EQ(m.selectedStateRow(), 2);   // off at wake
    auto* fill = m.control<Well>(QStringLiteral("fill"));
    // Moves the edits from the "unselected" to the "selected" variants. It comes before the
    // recorder, so whatever it posts is not counted.
    m.control<QCheckBox>(QStringLiteral("inspected"))->setChecked(true);
    Posted posted;
    fill->setColor(QColor(5, 6, 7), true);
    EXPECT_EQ(at(buttons, QStringLiteral("selected/unsync/offFillColor")).value<QColor>(), QColor(5, 6, 7));

    m.control<QListWidget>(QStringLiteral("stateSelector"))->setCurrentRow(0);
    fill->setColor(QColor(8, 8, 8), true);
    EXPECT_EQ(at(buttons, QStringLiteral("selected/unsync/onFillColor")).value<QColor>(), QColor(8, 8, 8));

    // No row: nothing stored, still posted.
    m.control<QListWidget>(QStringLiteral("stateSelector"))->setCurrentRow(-1);
    const QVariantMap before = buttons;
    fill->setColor(QColor(1, 1, 1), true);
    EXPECT_EQ(buttons, before);
    // Three colour edits give three posts. The row changes in between were recorded as well, so
    // this also shows that choosing a state posts nothing.
    EXPECT_EQ(posted.names, (QStringList{kButtons, kButtons, kButtons}));

    // The sliders store numbers and show "%d".
    m.control<QSlider>(QStringLiteral("radius"))->setValue(7);
    EXPECT_EQ(at(buttons, QStringLiteral("selected/unsync/radius")).toDouble(), 7.0);
    EXPECT_EQ(m.control<QLabel>(QStringLiteral("radiusLabel"))->text(), QStringLiteral("7"));
}

TEST(ThemeColorManagers, ButtonPushToAllWritesEveryVariantAndState)
{
    QVariantMap buttons = dictFor(ThemeColorStore::kButtonColorDict);
    ButtonColorManager m(&buttons);
    // Set without output, so the manager is not told; the push button below has to take the colour
    // from the well itself.
    m.control<Well>(QStringLiteral("stroke"))->setColor(QColor(200, 0, 0));
    m.control<QSlider>(QStringLiteral("strokeWidth"))->setValue(4);
    // One variant lacks its dictionary: it is skipped, the others are written.
    QVariantMap unselected = buttons.value(QStringLiteral("unselected")).toMap();
    unselected.remove(QStringLiteral("unsync"));
    buttons.insert(QStringLiteral("unselected"), unselected);
    Posted posted;
    m.control<QPushButton>(QStringLiteral("pushStrokeToAllButton"))->click();
    m.control<QPushButton>(QStringLiteral("pushStrokeWidthToAllButton"))->click();
    // The three variants that still exist. Stroke colour is stored per state, giving nine values
    // to check, while stroke width is stored once per variant.
    for (const char* variant : {"selected/sync", "selected/unsync", "unselected/sync"}) {
        for (const char* state : {"on", "transition", "off"})
            EXPECT_EQ(at(buttons, QStringLiteral("%1/%2StrokeColor").arg(QLatin1String(variant), QLatin1String(state)))
                          .value<QColor>(),
                      QColor(200, 0, 0))
                << variant << state;
        EXPECT_EQ(at(buttons, QStringLiteral("%1/strokeWidth").arg(QLatin1String(variant))).toDouble(), 4.0) << variant;
    }
    // The push must not bring the removed variant back.
    EXPECT_FALSE(at(buttons, QStringLiteral("unselected")).toMap().contains(QStringLiteral("unsync")));
    m.applySettingToAllStatesUsed(nullptr);   // any other sender writes nothing, still posts
    EXPECT_EQ(posted.names, (QStringList{kButtons, kButtons, kButtons}));
}

TEST(ThemeColorManagers, ButtonCopyAndPaste)
{
    QVariantMap buttons = dictFor(ThemeColorStore::kButtonColorDict);
    ButtonColorManager m(&buttons);
    auto* states = m.control<QListWidget>(QStringLiteral("stateSelector"));
    {
        // The inner scope ends this recorder before the real copy and paste begin.
        const QVariantMap before = buttons;
        Posted posted;
        m.pastePressed();   // before any copy: nothing at all
        EXPECT_EQ(buttons, before);
        EXPECT_TRUE(posted.names.isEmpty());
    }
    states->setCurrentRow(0);
    // Copies the "on" state; the paste two steps later goes to row 2, so the "on" values should
    // land under the "off" keys of the same variant.
    m.copyPressed();
    states->setCurrentRow(2);
    Posted posted;
    m.pastePressed();
    const QVariantMap v = at(buttons, QStringLiteral("unselected/unsync")).toMap();
    EXPECT_EQ(v.value(QStringLiteral("offFillColor")), v.value(QStringLiteral("onFillColor")));
    EXPECT_EQ(v.value(QStringLiteral("offStrokeColor")), v.value(QStringLiteral("onStrokeColor")));
    EXPECT_EQ(v.value(QStringLiteral("offFontAttribs")), v.value(QStringLiteral("onFontAttribs")));
    // Pasting also refreshes the panel, so the well shows the pasted colour without a separate
    // push to the controls.
    EXPECT_EQ(m.control<Well>(QStringLiteral("fill"))->color(), v.value(QStringLiteral("onFillColor")).value<QColor>());
    // One post for the whole paste, although fill, stroke and font attributes all changed.
    EXPECT_EQ(posted.names, QStringList{kButtons});
}

} // namespace
