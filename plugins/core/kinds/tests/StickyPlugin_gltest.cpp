/*
 * Checks sticky notes against the class-wide theme they share, the snapshots they save and load,
 * and the one inspector that shows their options. The theme is a dictionary reached by reference.
 * Editing it through the colour manager's controls, or directly followed by a kSticky post,
 * reaches the notes that are still open. Because that state outlives a note, each case runs the
 * class set-up first, and cases that edit the theme hold a ThemeGuard.
 */
#include "plugins/core/kinds/StickyPlugin.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/kinds/StickyColorManager.h"
#include "plugins/core/kinds/StickyPluginOptions.h"
#include "plugins/core/kinds/StickyPluginOptionsInsp.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/workspace/InspObjectView.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QSlider>
#include <QTextCursor>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Puts the class-wide theme back after a case edits it.
struct ThemeGuard {
    // A copy taken at construction, so the guard must be made before the first edit of the theme.
    QVariantMap saved = StickyPlugin::_stickyColorDict();
    ~ThemeGuard()
    {
        StickyPlugin::_stickyColorDict() = saved;
        // Posted after the dictionary is back, because notes that redraw on it read the theme as
        // it stands then.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kSticky));
    }
};

// Gives a copy: a change to the result reaches the theme only once it is inserted under
// "textAttribs" again. Without that key the map is empty.
QVariantMap textAttribs()
{
    return StickyPlugin::_stickyColorDict().value(QStringLiteral("textAttribs")).toMap();
}

// charFormat() describes the character before the cursor, so the cursor steps one past `position`
// to read the character there: for 0 it ends at 1 and reports the first one.
QColor charColor(QTextEdit* view, int position)
{
    QTextCursor c(view->document());
    c.setPosition(position);
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    return c.charFormat().foreground().color();
}

// Runs the class set-up on construction. Several cases make one in the same process, so
// classSetUp() has to bear being called again.
struct StickyClassReady {
    StickyClassReady() { StickyPlugin::classSetUp(); }
};

} // namespace

// The theme must hold real QColor and QFont values, since the other cases read them with
// value<QColor>() and value<QFont>(), which give a default-made object for a type that cannot be
// converted.
TEST(StickyPlugin, TheDefaultThemeGivesEveryTextAttribute)
{
    StickyClassReady ready;
    const QVariantMap a = textAttribs();
    EXPECT_EQ(a.value(QStringLiteral("BGColor")).typeId(), QMetaType::QColor);
    EXPECT_EQ(a.value(QStringLiteral("NSColor")).typeId(), QMetaType::QColor);
    EXPECT_EQ(a.value(QStringLiteral("NSFont")).typeId(), QMetaType::QFont);
    const auto note = StickyPlugin::create();
    EXPECT_EQ(note->textView()->palette().color(QPalette::Base), a.value(QStringLiteral("BGColor")).value<QColor>());
    EXPECT_TRUE(note->inspectButtonVisibility());
    note->prepareToBeDeleted();
}

TEST(StickyPlugin, ASavedNoteRestoresItsStyledTextAndEditableFlag)
{
    StickyClassReady ready;
    const auto note = StickyPlugin::create();
    QTextCursor c(note->textView()->document());
    // The plain run fills positions 0 to 5 and the bold one 6 to 9, which the two probes after
    // loading rely on.
    c.insertText(QStringLiteral("plain "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("loud"), bold);
    StickyPlugin::setTextViewEditable(note->textView(), false);
    const QVariantMap snap = note->createSnapshot();
    EXPECT_EQ(snap.value(QStringLiteral("kind")).toString(), QStringLiteral("StickyPlugin"));
    EXPECT_EQ(snap.value(QStringLiteral("isEditable")), QVariant(false));
    // Styled text is saved under "attrStr" alone; the plain "string" is a form that loading
    // accepts but saving does not write.
    EXPECT_FALSE(snap.contains(QStringLiteral("string")));
    ASSERT_EQ(snap.value(QStringLiteral("attrStr")).typeId(), QMetaType::QString);
    // The snapshot is a value of its own, so it can be loaded after the note it came from is torn
    // down.
    note->prepareToBeDeleted();

    const auto restored = StickyPlugin::create();
    restored->loadSnapshot(snap);
    QTextEdit* view = restored->textView();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("plain loud"));
    QTextCursor at(view->document());
    // A cursor at 8 reports the character at index 7, inside "loud"; at 3 it reports index 2,
    // inside "plain".
    at.setPosition(8);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    at.setPosition(3);
    EXPECT_NE(at.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(StickyPlugin::borderType(view), StickyPlugin::kNoBorder);
    restored->prepareToBeDeleted();
}

TEST(StickyPlugin, RestoresTheFormsASnapshotMayHave)
{
    StickyClassReady ready;
    // One snapshot to load over a note that holds "old" and can be edited. The expected values
    // therefore also show which keys left the note as it was.
    struct Case {
        const char* what;
        QVariantMap keys;
        QString text;     // after loading over "old"
        bool editable;    // starts editable
    };
    // Styled text is tried before plain text: bytes under "attrStr" are not text, so "string" is
    // used instead. Likewise "no" is a string rather than a bool, and the note stays editable.
    const Case cases[] = {
        {"only plain text", {{"string", "older note"}}, "older note", true},
        {"styled text that is no text falls back", {{"attrStr", QByteArray("\x01\x02")}, {"string", "fallback"}}, "fallback", true},
        {"neither keeps the text", {{"isEditable", false}}, "old", false},
        {"a flag of the wrong type is ignored", {{"isEditable", "no"}}, "old", true},
        {"no content restore keeps everything", {{"string", "new"}, {"isEditable", false}, {"RestContent", false}}, "old", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto note = StickyPlugin::create();
        note->textView()->setPlainText(QStringLiteral("old"));
        QVariantMap snap = c.keys;
        // Restoring content is switched on unless the case sets the key itself, as the last one
        // does to show that text and flag are then both left alone.
        if (!snap.contains(QStringLiteral("RestContent")))
            snap.insert(QStringLiteral("RestContent"), true);
        note->loadSnapshot(snap);
        EXPECT_EQ(note->textView()->toPlainText(), c.text);
        EXPECT_EQ(!note->textView()->isReadOnly(), c.editable);
        // The border goes with the flag: a bezel while the note can be edited, none when it is
        // read-only.
        EXPECT_EQ(StickyPlugin::borderType(note->textView()), c.editable ? StickyPlugin::kBezelBorder : StickyPlugin::kNoBorder);
        note->prepareToBeDeleted();
    }
}

TEST(StickyPlugin, ThemeChangesRecolourEveryOpenNote)
{
    StickyClassReady ready;
    ThemeGuard guard;
    const auto a = StickyPlugin::create();
    const auto b = StickyPlugin::create();
    // Gives the text a colour of its own in its character format, which a change of the palette
    // alone would not replace.
    a->textView()->setHtml(QStringLiteral("<span style=\"color:#00ff00\">green</span>"));
    StickyColorManager* manager = StickyPlugin::_stickyColorManager();
    // Fills the controls from the theme before one is changed, so that the edit starts from the
    // current values.
    manager->pushColorsToUI();
    auto* well = manager->control<ThemeColorManager::ColorWell>(QStringLiteral("textColor"));
    ASSERT_TRUE(well);
    well->setColor(QColor(200, 10, 20), true);

    // No wait is needed: the theme and both notes have changed by the time setColor() returns.
    EXPECT_EQ(textAttribs().value(QStringLiteral("NSColor")).value<QColor>(), QColor(200, 10, 20));
    for (const auto& note : {a, b})
        EXPECT_EQ(note->textView()->palette().color(QPalette::Text), QColor(200, 10, 20));
    // Text with its own colour takes the theme's too.
    EXPECT_EQ(charColor(a->textView(), 0), QColor(200, 10, 20));

    auto* bgWell = manager->control<ThemeColorManager::ColorWell>(QStringLiteral("textBgColor"));
    bgWell->setColor(QColor(1, 2, 3), true);
    EXPECT_EQ(b->textView()->palette().color(QPalette::Base), QColor(1, 2, 3));
    a->prepareToBeDeleted();
    b->prepareToBeDeleted();
}

TEST(StickyPlugin, TheFontEditorStoresOnlyFontsThatExist)
{
    StickyClassReady ready;
    ThemeGuard guard;
    const auto note = StickyPlugin::create();
    StickyColorManager* manager = StickyPlugin::_stickyColorManager();
    manager->pushColorsToUI();
    auto* name = manager->control<QLineEdit>(QStringLiteral("textFont"));
    auto* size = manager->control<QSlider>(QStringLiteral("textFontSize"));
    ASSERT_TRUE(name && size);
    const QFont before = textAttribs().value(QStringLiteral("NSFont")).value<QFont>();
    EXPECT_EQ(name->text(), before.family());

    name->setText(QStringLiteral("No Such Family 123"));
    // QLineEdit::setText() does not emit editingFinished as a user's edit does, so the handler is
    // called by hand. The unknown family must leave the stored font as it was.
    manager->fontAttributeChanged(name);
    EXPECT_EQ(textAttribs().value(QStringLiteral("NSFont")).value<QFont>().family(), before.family());

    // The field still shows the refused name, so an existing family goes back in before the slider
    // moves.
    name->setText(before.family());
    size->setValue(31);
    const QFont after = textAttribs().value(QStringLiteral("NSFont")).value<QFont>();
    EXPECT_EQ(after.pointSizeF(), 31.0);
    EXPECT_EQ(note->textView()->document()->defaultFont().pointSizeF(), 31.0);
    note->prepareToBeDeleted();
}

TEST(StickyPlugin, WithoutTextAttributesNothingIsReadOrWritten)
{
    StickyClassReady ready;
    ThemeGuard guard;
    const auto note = StickyPlugin::create();
    const QColor base = note->textView()->palette().color(QPalette::Base);
    // Takes away the part of the theme that the colour edit would write to. The edit must then
    // neither create the key again nor repaint the note; the guard puts the attributes back.
    StickyPlugin::_stickyColorDict().remove(QStringLiteral("textAttribs"));
    StickyColorManager* manager = StickyPlugin::_stickyColorManager();
    auto* well = manager->control<ThemeColorManager::ColorWell>(QStringLiteral("textBgColor"));
    well->setColor(QColor(9, 9, 9), true);
    EXPECT_FALSE(StickyPlugin::_stickyColorDict().contains(QStringLiteral("textAttribs")));
    EXPECT_EQ(note->textView()->palette().color(QPalette::Base), base);
    note->prepareToBeDeleted();
}

// Naming is the list's work: the first note gets the kind's display name and the second the same
// name with a number, "Sticky 2". Notes made with create() in the other cases do not pass through
// the list.
TEST(StickyPlugin, TwoNotesInTheListGetDistinctNames)
{
    StickyClassReady ready;
    const auto list = ProjPlugins::makeMainInstance();
    const auto first = list->createPluginOfClassName(QStringLiteral("StickyPlugin"));
    const auto second = list->createPluginOfClassName(QStringLiteral("StickyPlugin"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->pluginName(), QStringLiteral("Sticky"));
    EXPECT_EQ(second->pluginName(), QStringLiteral("Sticky 2"));
    // The plugins go while their list still exists; only then is the main instance reset, so the
    // next case does not meet this list.
    list->deleteAllPlugins();
    ProjPlugins::_resetForTests();
}

// The inspector is shared by all notes but holds one options object at a time. Showing another one
// must also clear the `inspected` flag of the one it replaces, or two notes would claim the same
// panel.
TEST(StickyPlugin, InspectingAnotherNotesOptionsReplacesThem)
{
    StickyClassReady ready;
    const auto inspector = StickyPluginOptions::sharedInspector();
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector->objectView()->title(), QStringLiteral("Sticky Inspector"));
    EXPECT_EQ(inspector->loadTemplateView()->className(), QStringLiteral("StickyPlugin"));
    const auto a = StickyPlugin::create();
    const auto b = StickyPlugin::create();
    a->setPluginName(QStringLiteral("Note A"));
    b->setPluginName(QStringLiteral("Note B"));

    a->setInspected(true);
    EXPECT_EQ(inspector->firstInspectedObject(), a->optionsController());
    b->setInspected(true);
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 1);
    EXPECT_EQ(inspector->firstInspectedObject(), b->optionsController());
    EXPECT_FALSE(a->optionsController()->inspected());
    // Adding shows one note's options too.
    StickyPluginOptions::inspectThisObjectToo(a->optionsController());
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 1);
    EXPECT_EQ(inspector->firstInspectedObject(), a->optionsController());
    EXPECT_TRUE(a->optionsController()->inspected());
    EXPECT_FALSE(b->optionsController()->inspected());

    // Loads the panel from the object now shown, which is a's. Title and check box are read only
    // after this.
    inspector->refresh();
    EXPECT_EQ(inspector->objectView()->rightJustifiedTitle(), QStringLiteral("(Note A)"));
    EXPECT_TRUE(inspector->isEditableButton()->isChecked());
    // The box starts checked, so the click clears it and makes note a read-only. Note b, shown
    // earlier, must not be touched.
    inspector->isEditableButton()->click();
    EXPECT_TRUE(a->textView()->isReadOnly());
    EXPECT_EQ(StickyPlugin::borderType(a->textView()), StickyPlugin::kNoBorder);
    EXPECT_FALSE(b->textView()->isReadOnly());

    a->setInspected(false);
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 0);
    a->prepareToBeDeleted();
    b->prepareToBeDeleted();
}

TEST(StickyPlugin, TeardownStopsFollowingTheTheme)
{
    StickyClassReady ready;
    ThemeGuard guard;
    const auto note = StickyPlugin::create();
    note->prepareToBeDeleted();
    // Read after the teardown, so the comparison covers just what the later theme change does.
    const QColor before = note->textView()->palette().color(QPalette::Text);
    QVariantMap attribs = textAttribs();
    attribs.insert(QStringLiteral("NSColor"), QColor(5, 6, 7));
    StickyPlugin::_stickyColorDict().insert(QStringLiteral("textAttribs"), attribs);
    // Writing to the dictionary tells no one; this post is what an open note reacts to. A note
    // that still listened would turn to (5, 6, 7).
    NotificationCenter::defaultCenter().post(QString::fromLatin1(RedrawNotifications::kSticky));
    EXPECT_EQ(note->textView()->palette().color(QPalette::Text), before);
    PLLogCapture log;
    // A snapshot can still be asked for after the teardown, but it carries no styled text.
    EXPECT_TRUE(note->createSnapshot().value(QStringLiteral("attrStr")).isNull());
}
