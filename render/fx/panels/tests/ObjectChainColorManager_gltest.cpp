// The chain colour editor: what each control writes and posts, refused changes, filling the panel.
#include "render/fx/panels/ObjectChainColorManager.h"
#include "render/fx/panels/ObjectChainObjectView.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

namespace {

using Well = ObjectChainColorManager::ColorWell;
// Names of the redraw posts, kept here because the tables below compare them in posting order:
// labels or tables first, then the chain panels.
const QString kRedraw = QString::fromLatin1(ObjectChainObjectView::kRedrawNotification);
const QString kLabels = QStringLiteral("PLRedrawLabelsNotification");
const QString kTables = QStringLiteral("PLRedrawTablesNotification");

// Some family that really exists on this machine, since the editor refuses unknown ones. Empty
// when no fonts are installed, and the tests that depend on a font assert on that first.
QString installedFamily()
{
    const QStringList families = QFontDatabase::families();
    return families.isEmpty() ? QString() : families.first();
}

QFont fontOf(const QString& family, double size)
{
    QFont f(family);
    f.setPointSizeF(size);
    return f;
}

QVariantMap attribs(const QFont& font, const QColor& color)
{
    return {{QStringLiteral("NSFont"), font}, {QStringLiteral("NSColor"), color}};
}

// Every entry distinct, so a write to the wrong entry shows.
QVariantMap testDict(const QString& family)
{
    // The colour components run from 1 to 30 and the font sizes are 9, 10 and 11. The table's text
    // attributes sit one level deeper than the others, so a path to them has three keys.
    return {
        {QStringLiteral("titleBar"), QColor(1, 2, 3)},
        {QStringLiteral("fill"), QColor(4, 5, 6)},
        {QStringLiteral("expand"), QColor(7, 8, 9)},
        {QStringLiteral("resize"), QColor(10, 11, 12)},
        {QStringLiteral("titleBarFontAttribs"), attribs(fontOf(family, 9), QColor(13, 14, 15))},
        {QStringLiteral("textLabelAttribs"), attribs(fontOf(family, 10), QColor(16, 17, 18))},
        {QStringLiteral("tableAttribs"),
         QVariantMap{{QStringLiteral("fill"), QColor(19, 20, 21)},
                     {QStringLiteral("frame"), QColor(22, 23, 24)},
                     {QStringLiteral("selection"), QColor(25, 26, 27)},
                     {QStringLiteral("textAttribs"), attribs(fontOf(family, 11), QColor(28, 29, 30))}}},
    };
}

// Walks the nested maps by key. A missing key on the way yields an empty map, so the result is an
// invalid variant, not a crash. The path must hold at least one key.
QVariant valueAt(QVariantMap d, const QStringList& path)
{
    for (qsizetype i = 0; i + 1 < path.size(); ++i)
        d = d.value(path[i]).toMap();
    return d.value(path.last());
}

// Returns a changed copy and leaves the caller's map alone. toMap() hands out a copy of the inner
// map, so every level has to be inserted back into its parent. For tableAttribs/fill, the inner
// map gets the new fill and then replaces tableAttribs in the outer one.
QVariantMap withValue(QVariantMap d, const QStringList& path, const QVariant& v)
{
    if (path.size() == 1)
        d.insert(path.first(), v);
    else
        d.insert(path.first(), withValue(d.value(path.first()).toMap(), path.mid(1), v));
    return d;
}

// The counterpart of withValue(): only the last key of the path goes. Removing
// tableAttribs/textAttribs keeps tableAttribs itself with its fill, frame and selection.
QVariantMap without(QVariantMap d, const QStringList& path)
{
    if (path.size() == 1)
        d.remove(path.first());
    else
        d.insert(path.first(), without(d.value(path.first()).toMap(), path.mid(1)));
    return d;
}

// An editor of its own dictionary, and the names it posts in order.
struct Fixture {
    // The order of these members matters: dict is built from family, and the manager gets the
    // address of dict, so its writes show in f.dict at once. The token comes last and is therefore
    // destroyed first, before the list and the manager its callback uses. That callback also holds
    // this object's address, so a fixture must not be copied or moved.
    QString family = installedFamily();
    QVariantMap dict = testDict(family);
    ObjectChainColorManager manager;
    QStringList posted;
    PLObserverToken token;

    // Without a dictionary the manager gets a null pointer, while dict still exists, so a test can
    // check that it stayed as it was.
    explicit Fixture(bool withDict = true) : manager(withDict ? &dict : nullptr)
    {
        token = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
            QString(), nullptr, [this](const PLNotification& n) {
                // Keeps posts of whatever name as long as this manager sent them. An unexpected
                // extra post therefore fails the comparison, and posts by other senders do not
                // disturb it.
                if (n.object == &manager)
                    posted.append(n.name);
            }));
    }
    // Looks a control up by object name and type. It gives null when the name exists with another
    // type, which RefusedChangesLeaveTheDictionaryAlone uses to tell colour wells from font
    // fields.
    template <typename T> T* control(const QString& name) const
    {
        return manager.view()->findChild<T*>(name);
    }
};

// One colour well: its object name, the path of the entry it must write, and the posts expected
// from it in order.
struct ColorCase {
    const char* sender;
    QStringList path;
    QStringList posted;
};

TEST(ObjectChainColorManager, EachColourWellWritesItsEntryAndPostsInOrder)
{
    // The posts follow what the colour is drawn on. The general fill also redraws the labels,
    // while the title bar's text needs only the chain panels.
    const ColorCase cases[] = {
        {"titleBar", {"titleBar"}, {kRedraw}},
        {"fill", {"fill"}, {kLabels, kRedraw}},
        {"expand", {"expand"}, {kRedraw}},
        {"resize", {"resize"}, {kRedraw}},
        {"titleBarText", {"titleBarFontAttribs", "NSColor"}, {kRedraw}},
        {"labelText", {"textLabelAttribs", "NSColor"}, {kLabels, kRedraw}},
        {"tableFill", {"tableAttribs", "fill"}, {kTables, kRedraw}},
        {"tableFrame", {"tableAttribs", "frame"}, {kTables, kRedraw}},
        {"tableSelection", {"tableAttribs", "selection"}, {kTables, kRedraw}},
        {"tableText", {"tableAttribs", "textAttribs", "NSColor"}, {kTables, kRedraw}},
    };
    // An HSV pick is stored as an RGB colour.
    const QColor picked = QColor::fromHsv(200, 150, 100, 180);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender);
        // A new fixture for each row, so neither writes nor posts carry over from the row before.
        Fixture f;
        const QVariantMap before = f.dict;
        Well* well = f.control<Well>(QString::fromLatin1(c.sender));
        ASSERT_NE(well, nullptr);
        // With true as the second argument the well reports the new colour to the editor, as a
        // pick by the user does.
        well->setColor(picked, true);
        // Compares the whole dictionary, so a write to a second entry fails as well as a missing
        // one.
        EXPECT_EQ(f.dict, withValue(before, c.path, picked.toRgb()));
        {
            const QColor stored = valueAt(f.dict, c.path).value<QColor>();
            // QColor's comparison takes the colour model into account, so an HSV colour differs
            // from its own RGB form. This holds only if the RGB form was stored.
            EXPECT_EQ(stored, stored.toRgb());   // kept in RGB form
        }
        EXPECT_EQ(f.posted, c.posted);
    }
}

// One font control. The name field and the size slider of a group share one entry, so their rows
// have the same path and the same posts.
struct FontCase {
    const char* sender;
    bool slider;   // else the name field reports
    QStringList path;
    QStringList posted;
};

TEST(ObjectChainColorManager, EachFontControlWritesItsFontAndPostsInOrder)
{
    const FontCase cases[] = {
        {"titleBarTextFont", false, {"titleBarFontAttribs", "NSFont"}, {kRedraw}},
        {"titleBarTextFontSize", true, {"titleBarFontAttribs", "NSFont"}, {kRedraw}},
        {"labelTextFont", false, {"textLabelAttribs", "NSFont"}, {kLabels, kRedraw}},
        {"labelTextFontSize", true, {"textLabelAttribs", "NSFont"}, {kLabels, kRedraw}},
        {"tableTextFont", false, {"tableAttribs", "textAttribs", "NSFont"}, {kTables, kRedraw}},
        {"tableTextFontSize", true, {"tableAttribs", "textAttribs", "NSFont"}, {kTables, kRedraw}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender);
        Fixture f;
        ASSERT_FALSE(f.family.isEmpty()) << "no font family installed";
        // Fills the controls first, because the editor builds a font from the name field and the
        // slider together. In a slider row the family comes from what is pushed here. The push
        // itself must not post, or the list checked at the end would be too long.
        f.manager.pushColorsToUI();
        const QVariantMap before = f.dict;
        // Cuts the name before "Font" to get the group's prefix: titleBarTextFontSize and
        // titleBarTextFont both give titleBarText, from which all three control names are built.
        const QString prefix = QString::fromLatin1(c.sender).section(QStringLiteral("Font"), 0, 0);
        auto* name = f.control<QLineEdit>(prefix + QStringLiteral("Font"));
        auto* size = f.control<QSlider>(prefix + QStringLiteral("FontSize"));
        auto* label = f.control<QLabel>(prefix + QStringLiteral("FontSizeLabel"));
        ASSERT_TRUE(name && size && label);
        if (c.slider) {
            size->setValue(17);   // reports
        } else {
            // The slider is moved silently so that only the name field reports. Otherwise the
            // slider would write the font and post first, and the row would see its posts twice.
            const QSignalBlocker quiet(size);
            size->setValue(17);
            name->setText(f.family);
            // setText() does not emit editingFinished, so the end of the user's typing has to be
            // signalled by hand.
            emit name->editingFinished();
        }
        EXPECT_EQ(f.dict, withValue(before, c.path, fontOf(f.family, 17)));
        // The label shows the size with six decimals, even though the slider holds whole numbers.
        EXPECT_EQ(label->text(), QStringLiteral("17.000000"));
        EXPECT_EQ(f.posted, c.posted);
    }
}

TEST(ObjectChainColorManager, TitleBarColourRedrawsTheChainPanels)
{
    Fixture f;
    int redraws = 0;
    // Listens the way a view would, on the main thread and without naming a sender. No event loop
    // runs between the change and the check, so the post has to arrive before setColor() returns.
    PLObserverToken panels(NotificationCenter::defaultCenter().addMainThreadObserver(
        kRedraw, nullptr, [&redraws](const PLNotification&) { ++redraws; }));
    f.control<Well>(QStringLiteral("titleBar"))->setColor(Qt::red, true);
    EXPECT_EQ(redraws, 1);
}

// A change that must not be stored. The posts are listed separately because a refusal does not
// necessarily silence them.
struct RefusedCase {
    const char* name;
    bool withDict;
    QStringList removed;   // entry taken out of the dictionary first, or empty
    const char* control;
    const char* fontName;   // for font controls: the name typed; null: the installed family
    QStringList posted;
};

TEST(ObjectChainColorManager, RefusedChangesLeaveTheDictionaryAlone)
{
    // Without a dictionary nothing is posted. With one, the usual posts go out even when the
    // entry's attributes are missing or the font is refused; only the write is left out.
    const RefusedCase cases[] = {
        {"colour without dictionary", false, {}, "titleBar", nullptr, {}},
        {"font without dictionary", false, {}, "labelTextFont", nullptr, {}},
        {"colour without attributes", true, {"tableAttribs"}, "tableText", nullptr, {kTables, kRedraw}},
        {"colour without inner attributes", true, {"tableAttribs", "textAttribs"}, "tableText", nullptr,
         {kTables, kRedraw}},
        {"font without attributes", true, {"textLabelAttribs"}, "labelTextFont", nullptr, {kLabels, kRedraw}},
        {"label font that is not a font", true, {}, "labelTextFont", "No Such Family 4711", {kLabels, kRedraw}},
        {"empty font name", true, {}, "titleBarTextFont", "", {kRedraw}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.withDict);
        // The entry can still be taken out after the manager was made, because the manager works
        // on this very map through its address.
        if (!c.removed.isEmpty())
            f.dict = without(f.dict, c.removed);
        const QVariantMap before = f.dict;
        const QString control = QString::fromLatin1(c.control);
        // A font field's name finds no colour well, so those rows take the other branch.
        if (auto* well = f.control<Well>(control)) {
            well->setColor(Qt::green, true);
        } else {
            auto* name = f.control<QLineEdit>(control);
            auto* label = f.control<QLabel>(control + QStringLiteral("SizeLabel"));
            ASSERT_TRUE(name && label);
            // A marker text: its replacement proves that the handler ran, so the unchanged
            // dictionary comes from a refusal and not from a signal that never arrived.
            label->setText(QStringLiteral("untouched"));
            // A null name stands for the installed family, so such a row fails on its missing
            // entry and not on the font. The empty string is a different case and is typed as it
            // is.
            name->setText(c.fontName ? QString::fromLatin1(c.fontName) : f.family);
            emit name->editingFinished();
            EXPECT_EQ(label->text(), QStringLiteral("0.000000"));
        }
        EXPECT_EQ(f.dict, before);
        EXPECT_EQ(f.posted, c.posted);
    }
}

TEST(ObjectChainColorManager, PushColorsToUIShowsEveryEntry)
{
    Fixture f;
    ASSERT_FALSE(f.family.isEmpty()) << "no font family installed";
    f.manager.pushColorsToUI();
    const std::pair<const char*, QStringList> wells[] = {
        {"titleBar", {"titleBar"}},
        {"fill", {"fill"}},
        {"expand", {"expand"}},
        {"resize", {"resize"}},
        {"titleBarText", {"titleBarFontAttribs", "NSColor"}},
        {"labelText", {"textLabelAttribs", "NSColor"}},
        {"tableFill", {"tableAttribs", "fill"}},
        {"tableFrame", {"tableAttribs", "frame"}},
        {"tableSelection", {"tableAttribs", "selection"}},
        {"tableText", {"tableAttribs", "textAttribs", "NSColor"}},
    };
    for (const auto& [name, path] : wells) {
        SCOPED_TRACE(name);
        Well* well = f.control<Well>(QString::fromLatin1(name));
        ASSERT_NE(well, nullptr);
        EXPECT_EQ(well->color(), valueAt(f.dict, path).value<QColor>());
    }
    // The sizes are those of testDict(): 9 for the title bar, 10 for labels and 11 for tables.
    // Each must appear both on the slider and as text in its label.
    const std::tuple<const char*, int, const char*> fonts[] = {
        {"titleBarText", 9, "9.000000"}, {"labelText", 10, "10.000000"}, {"tableText", 11, "11.000000"}};
    for (const auto& [prefix, size, text] : fonts) {
        SCOPED_TRACE(prefix);
        const QString p = QString::fromLatin1(prefix);
        EXPECT_EQ(f.control<QLineEdit>(p + QStringLiteral("Font"))->text(), f.family);
        EXPECT_EQ(f.control<QSlider>(p + QStringLiteral("FontSize"))->value(), size);
        EXPECT_EQ(f.control<QLabel>(p + QStringLiteral("FontSizeLabel"))->text(), QString::fromLatin1(text));
    }
    EXPECT_TRUE(f.posted.isEmpty()) << "showing the colours is not a change";
}

TEST(ObjectChainColorManager, TheClassWideEditorEditsTheClassWideDictionary)
{
    ObjectChainColorManager* m = ObjectChainColorManager::mainInstance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ObjectChainColorManager::mainInstance(), m);
    // Compares addresses: an editor working on a copy of the class-wide colours would show the
    // same values, but its changes would never reach the panels.
    EXPECT_EQ(m->colorDict(), &ObjectChainObjectView::_objectChainColorDict());
    EXPECT_EQ(m->getRelevantColorDict(), m->colorDict());
    EXPECT_NE(m->view(), nullptr);
}

} // namespace
