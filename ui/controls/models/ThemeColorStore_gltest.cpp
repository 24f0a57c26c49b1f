/*
 * Checks how a stored theme is laid over the default one: each test builds dictionaries with
 * buildColorDict and compares their entries with the defaults or with an expected value. The
 * stored side is mostly put together by hand from PLKeyedObject values, so broken colours and
 * fonts can be fed in without writing an archive, while one test sends an edited dictionary
 * through archivedColors and back. Refusals are checked in the log as well as in the result,
 * because a refused value leaves the same default as one that was never stored.
 */
#include "ui/controls/models/ThemeColorStore.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "platform/testing/PLLogCapture.h"

#include <QColor>
#include <QFont>
#include <gtest/gtest.h>

namespace {

// The components go in as raw text, so a case can pass "0.5 nan 0.5" or too few numbers as easily
// as a valid colour.
QVariant nsColor(const char* rgb)
{
    return QVariant::fromValue(PLKeyedObject{QStringLiteral("NSColor"), {},
                                             {{QStringLiteral("NSColorSpace"), 1}, {QStringLiteral("NSRGB"), QByteArray(rgb)}}});
}

// Both parts are variants so that a case can put a number, a list or nothing at all where the name
// or size belongs.
QVariant nsFont(const QVariant& name, const QVariant& size)
{
    return QVariant::fromValue(
        PLKeyedObject{QStringLiteral("NSFont"), {}, {{QStringLiteral("NSName"), name}, {QStringLiteral("NSSize"), size}}});
}

// Follows a path one map per segment: "tableAttribs/frame" takes the map under "tableAttribs",
// then its "frame". A missing key or a value that is not a map turns into an empty map on the way,
// so the result is an invalid variant, not a failure.
QVariant at(const QVariantMap& d, const QString& path)
{
    QVariant v = d;
    for (const QString& k : path.split(QLatin1Char('/')))
        v = v.toMap().value(k);
    return v;
}

const char* const kInsp = ThemeColorStore::kInspectorObjectColorDict;

TEST(ThemeColorStore, StoredValuesMergeOverTheDefaults)
{
    const QVariantMap defaults = ThemeColorStore::defaultColorsDictForKey(QString::fromLatin1(kInsp));
    // With empty defaults, the cases that expect a default to stay would compare one invalid
    // variant with another and prove nothing.
    ASSERT_FALSE(defaults.isEmpty());
    struct Case {
        const char* what;
        QVariantMap stored;      // the entry stored under the inspector key
        QString path;            // where to look afterwards
        QVariant expected;       // invalid: the default stays
        bool logged;
    };
    // QColor's equality compares the colour model as well as the components, so the NSWhite case
    // matches this only if the result is in RGB form.
    const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    const Case cases[] = {
        {"a stored colour replaces the default", {{"fill", nsColor("0.5 0.5 0.5")}}, "fill", grey, false},
        {"nested maps merge key by key", {{"tableAttribs", QVariantMap{{"frame", nsColor("0.5 0.5 0.5 1")}}}},
         "tableAttribs/frame", grey, false},
        {"... keeping the sibling defaults", {{"tableAttribs", QVariantMap{{"frame", nsColor("0.5 0.5 0.5 1")}}}},
         "tableAttribs/fill", {}, false},
        {"a missing key keeps its default", {{"fill", nsColor("0.5 0.5 0.5")}}, "titleBar", {}, false},
        {"a grey colour becomes RGB",
         {{"fill", QVariant::fromValue(PLKeyedObject{"NSColor", {}, {{"NSColorSpace", 3}, {"NSWhite", QByteArray("0.5")}}})}},
         "fill", grey, false},
        {"a NaN component", {{"fill", nsColor("0.5 nan 0.5")}}, "fill", {}, true},
        {"an unparsable colour string", {{"fill", nsColor("red green")}}, "fill", {}, true},
        {"too few components", {{"fill", nsColor("0.5 0.5")}}, "fill", {}, true},
        {"a number where a colour belongs", {{"fill", 3.0}}, "fill", {}, true},
        {"a colour where a map belongs", {{"tableAttribs", nsColor("0.5 0.5 0.5")}}, "tableAttribs/fill", {}, true},
        {"a map where a colour belongs", {{"fill", QVariantMap{{"x", 1.0}}}}, "fill", {}, true},
        {"a string", {{"fill", QStringLiteral("blue")}}, "fill", {}, true},
        {"a font without a size", {{"textLabelAttribs", QVariantMap{{"NSFont", nsFont("Sans", QVariant())}}}},
         "textLabelAttribs/NSFont", {}, true},
        {"a font with a NaN size", {{"textLabelAttribs", QVariantMap{{"NSFont", nsFont("Sans", qQNaN())}}}},
         "textLabelAttribs/NSFont", {}, true},
        {"a font whose name is a number", {{"textLabelAttribs", QVariantMap{{"NSFont", nsFont(12, 11.0)}}}},
         "textLabelAttribs/NSFont", {}, true},
        {"a font whose name is a list", {{"textLabelAttribs", QVariantMap{{"NSFont", nsFont(QVariantList{"Sans"}, 11.0)}}}},
         "textLabelAttribs/NSFont", {}, true},
    };
    for (const Case& c : cases) {
        // One capture per case, in place before the build runs, so the count belongs to this case
        // alone.
        PLLogCapture log;
        // A ready map is accepted in place of archive data, which keeps these cases about the
        // merge and not about decoding.
        const QVariant stored = QVariantMap{{QString::fromLatin1(kInsp), c.stored}};
        const QVariantMap d = ThemeColorStore::buildColorDict(QString::fromLatin1(kInsp), stored);
        // For "a NaN component" the expected value is invalid, so the built "fill" must equal the
        // default "fill" and one refusal must be logged.
        const QVariant expected = c.expected.isValid() ? c.expected : at(defaults, c.path);
        EXPECT_EQ(at(d, c.path), expected) << c.what;
        EXPECT_EQ(log.count("theme: stored"), c.logged ? 1 : 0) << c.what;
    }
}

TEST(ThemeColorStore, ArchivesRoundTripAndBadArchivesKeepTheDefaults)
{
    const QString key = QString::fromLatin1(kInsp);
    const QVariantMap defaults = ThemeColorStore::defaultColorsDictForKey(key);
    QVariantMap edited = defaults;
    edited.insert(QStringLiteral("fill"), QColor(10, 20, 30));
    // toMap hands back a copy, so the changed font has to be put into the label map, and that map
    // back into the dictionary, before archiving.
    QVariantMap label = edited.value(QStringLiteral("textLabelAttribs")).toMap();
    QFont font = label.value(QStringLiteral("NSFont")).value<QFont>();
    font.setPointSizeF(17);
    label.insert(QStringLiteral("NSFont"), font);
    edited.insert(QStringLiteral("textLabelAttribs"), label);
    // The archive's root maps the dictionary key to the dictionary; buildColorDict looks its entry
    // up under that same key.
    const QByteArray data = ThemeColorStore::archivedColors({{key, edited}});
    ASSERT_FALSE(data.isEmpty());
    const QVariantMap back = ThemeColorStore::buildColorDict(key, data);
    // Compared as 8-bit channels, so small rounding of a component such as 10/255 on its way
    // through the archive does not matter.
    EXPECT_EQ(back.value(QStringLiteral("fill")).value<QColor>().rgba(), QColor(10, 20, 30).rgba());
    EXPECT_EQ(at(back, QStringLiteral("textLabelAttribs/NSFont")).value<QFont>().pointSizeF(), 17);

    struct Case {
        const char* what;
        QVariant stored;
        int logged;
    };
    // Absence is no error: without a theme, or without this key in it, nothing is logged. A value
    // that is present but unusable logs one line. In both groups the whole dictionary must equal
    // the defaults.
    const Case cases[] = {
        {"no stored theme", QVariant(), 0},
        {"a theme without this key", QVariantMap{{"other", QVariantMap()}}, 0},
        {"garbage data", QByteArray("not an archive"), 1},
        {"a stored string", QStringLiteral("colors"), 1},
        {"the entry is not a map", QVariantMap{{key, 4.0}}, 1},
    };
    for (const Case& c : cases) {
        PLLogCapture log;
        EXPECT_EQ(ThemeColorStore::buildColorDict(key, c.stored), defaults) << c.what;
        EXPECT_EQ(log.count("theme: stored"), c.logged) << c.what;
    }
    EXPECT_TRUE(ThemeColorStore::defaultColorsDictForKey(QString()).isEmpty());
    EXPECT_TRUE(ThemeColorStore::buildColorDict(QStringLiteral("noSuchDict"), QVariant()).isEmpty());
}

TEST(ThemeColorStore, LevelMetersGainAPreviewEntry)
{
    const QString key = QString::fromLatin1(ThemeColorStore::kLevelViewColorDict);
    // Nothing is stored here, so a preview entry can only come from the defaults or from
    // buildColorDict itself.
    const QVariantMap d = ThemeColorStore::buildColorDict(key, QVariant());
    const QVariantMap simple = ThemeColorStore::defaultColorsDictForKey(key).value(QStringLiteral("simpleLevelView")).toMap();
    // The preview's level colour must match that of "simpleLevelView", while its background is a
    // fixed translucent grey.
    EXPECT_EQ(at(d, QStringLiteral("previewLevelView/levelColor")), simple.value(QStringLiteral("levelColor")));
    EXPECT_EQ(at(d, QStringLiteral("previewLevelView/backgroundColor")).value<QColor>(),
              QColor::fromRgbF(0.236f, 0.236f, 0.236f, 0.6f));
    // A stored entry still overrides the made one.
    const QVariantMap stored{{key, QVariantMap{{"previewLevelView", QVariantMap{{"levelColor", nsColor("0 0 1 1")}}}}}};
    // The components "0 0 1 1" are opaque blue, which must win over the level colour otherwise
    // shared with "simpleLevelView".
    EXPECT_EQ(at(ThemeColorStore::buildColorDict(key, stored), QStringLiteral("previewLevelView/levelColor")).value<QColor>(),
              QColor(Qt::blue));
}

} // namespace
