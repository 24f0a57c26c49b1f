/*
 * Keeps the theme's colour dictionaries: built-in defaults overlaid with what the user has stored.
 * An accessor such as windowColorDict() calls built(), which hands the stored defaults entry to
 * buildColorDict(); that copies the default dictionary, picks its own part out with storedEntry()
 * and lets mergeStoredColors() replace single leaves after decodeLeaf() has checked them.
 * archivedColors() goes the other way through encodeLeaf(), writing the form the decoder reads.
 * The default theme and each accessor's dictionary are function statics, made once and then
 * shared. The first call must come after the application object exists, because the defaults
 * contain fonts.
 */
#include "ui/controls/models/ThemeColorStore.h"

#include "ui/controls/additions/ColorAdditions.h"

#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"

#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

#include <cmath>
#include <optional>

namespace {

// Makes the text attribute map used throughout the defaults. Each call returns its own map, so a
// caller can add further keys to it, as the sticky and AA entries do with BGColor.
QVariantMap textAttribs(double pointSize, const QColor& color, bool bold = false)
{
    // The family the default font resolves to: the editors offer only families that exist.
    QFont font(QFontInfo(QGuiApplication::font()).family());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return {{QStringLiteral("NSFont"), font}, {QStringLiteral("NSColor"), color}};
}

// Used by both the window and the inspector defaults. Each use holds its own value, so a stored
// table colour for windows leaves the inspector's table as it was.
QVariantMap tableAttribs()
{
    return {{QStringLiteral("fill"), QColor(34, 34, 37)},
            {QStringLiteral("frame"), QColor(78, 78, 84)},
            {QStringLiteral("selection"), QColor(66, 98, 158)},
            {QStringLiteral("textAttribs"), textAttribs(10, QColor(220, 220, 222))}};
}

// The locked and unlocked window dictionaries have the same keys and differ only in the title bar
// colour. A new key added here therefore appears in both.
QVariantMap windowColors(bool locked)
{
    const QColor bar = locked ? QColor(74, 52, 52) : QColor(56, 56, 60);
    return {{QStringLiteral("ModWindowColorBG"), QColor(44, 44, 47)},
            {QStringLiteral("ModWindowColorTitleBar"), bar},
            {QStringLiteral("ModWindowColorExpand"), QColor(200, 200, 204)},
            {QStringLiteral("ModWindowColorResize"), QColor(118, 118, 124)},
            {QStringLiteral("frontTab"), QColor(70, 70, 76)},
            {QStringLiteral("frontTabText"), QColor(236, 236, 238)},
            {QStringLiteral("backTab"), QColor(46, 46, 50)},
            {QStringLiteral("backTabText"), QColor(160, 160, 166)},
            {QStringLiteral("ModWindowColorTitleAttribs"), textAttribs(10, QColor(230, 230, 232), true)},
            {QStringLiteral("ModWindowColorLabelAttribs"), textAttribs(10, QColor(204, 204, 208))},
            {QStringLiteral("tableAttribs"), tableAttribs()}};
}

// One of four button looks. The sync flag picks the fill and the selected flag picks the stroke
// colour and width, so the two states can be told apart when they are combined.
QVariantMap buttonVariant(bool selected, bool sync)
{
    // The transition fill below is derived from this colour: darker(130) divides the HSV value by
    // 1.3 and keeps the hue. For QColor(70, 104, 164) the value drops from 164 to about 126.
    const QColor on = sync ? QColor(62, 128, 96) : QColor(70, 104, 164);
    // Shared by the on, transition and off strokes, so by default the outline shows selection and
    // does not change with the button's on state.
    const QColor stroke = selected ? QColor(230, 180, 60) : QColor(90, 90, 96);
    return {{QStringLiteral("onFillColor"), on},
            {QStringLiteral("transitionFillColor"), on.darker(130)},
            {QStringLiteral("offFillColor"), QColor(52, 52, 56)},
            {QStringLiteral("onStrokeColor"), stroke},
            {QStringLiteral("transitionStrokeColor"), stroke},
            {QStringLiteral("offStrokeColor"), stroke},
            {QStringLiteral("onFontAttribs"), textAttribs(10, QColor(245, 245, 245))},
            {QStringLiteral("transitionFontAttribs"), textAttribs(10, QColor(225, 225, 225))},
            {QStringLiteral("offFontAttribs"), textAttribs(10, QColor(200, 200, 204))},
            {QStringLiteral("strokeWidth"), selected ? 2.0 : 1.0},
            {QStringLiteral("radius"), 3.0},
            {QStringLiteral("presetFill"), QColor(40, 40, 44)},
            {QStringLiteral("presetTextAttribs"), textAttribs(9, QColor(190, 190, 196))}};
}

// The shape of every level meter entry. buildColorDict() uses it too, for the preview meter, so
// all the meters offer the same two keys.
QVariantMap levelMeter(const QColor& bg, const QColor& level)
{
    return {{QStringLiteral("backgroundColor"), bg}, {QStringLiteral("levelColor"), level}};
}

// These values are also the schema for stored colours: mergeStoredColors() lets a stored leaf
// replace a default only when both are of the same kind. Changing a default from a colour to a
// number, or to a dictionary, makes colours already stored under that key be refused. The
// top-level keys must be the ones the accessors pass to built().
QVariantMap defaultTheme()
{
    QVariantMap theme;
    theme.insert(QString::fromLatin1(ThemeColorStore::kWindowColorDict),
                 QVariantMap{{QStringLiteral("locked"), windowColors(true)},
                             {QStringLiteral("unlocked"), windowColors(false)}});
    theme.insert(QString::fromLatin1(ThemeColorStore::kInspectorObjectColorDict),
                 QVariantMap{{QStringLiteral("titleBar"), QColor(58, 58, 62)},
                             {QStringLiteral("fill"), QColor(40, 40, 43)},
                             {QStringLiteral("expand"), QColor(200, 200, 204)},
                             {QStringLiteral("resize"), QColor(120, 120, 126)},
                             {QStringLiteral("titleBarFontAttribs"), textAttribs(9, QColor(230, 230, 232))},
                             {QStringLiteral("textLabelAttribs"), textAttribs(10, QColor(200, 200, 204))},
                             {QStringLiteral("tableAttribs"), tableAttribs()}});
    // The nesting is selection first, then sync, so a leaf's path reads for example
    // "selected/sync/radius". Stored button colours must follow the same nesting to find their
    // defaults.
    QVariantMap selected{{QStringLiteral("sync"), buttonVariant(true, true)},
                         {QStringLiteral("unsync"), buttonVariant(true, false)}};
    QVariantMap unselected{{QStringLiteral("sync"), buttonVariant(false, true)},
                           {QStringLiteral("unsync"), buttonVariant(false, false)}};
    theme.insert(QString::fromLatin1(ThemeColorStore::kButtonColorDict),
                 QVariantMap{{QStringLiteral("selected"), selected}, {QStringLiteral("unselected"), unselected}});
    theme.insert(QString::fromLatin1(ThemeColorStore::kLevelViewColorDict),
                 QVariantMap{{QStringLiteral("simpleLevelView"), levelMeter(QColor(30, 30, 30), QColor(60, 180, 90))},
                             {QStringLiteral("titleBarLevelView"), levelMeter(QColor(20, 20, 20), QColor(60, 180, 90))}});
    theme.insert(QString::fromLatin1(ThemeColorStore::kMediaBinColorDict),
                 QVariantMap{{QStringLiteral("bg"), QColor(28, 28, 30)},
                             {QStringLiteral("frame"), QColor(96, 96, 102)},
                             {QStringLiteral("sel"), QColor::fromRgbF(0.3f, 0.5f, 0.9f, 0.45f)},
                             {QStringLiteral("trig"), QColor(250, 200, 60)},
                             {QStringLiteral("trigBG"), QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.75f)},
                             {QStringLiteral("iconBG"), QColor::fromRgbF(0, 0, 0, 0.5f)},
                             {QStringLiteral("layerSel"), QColor::fromRgbF(0.2f, 0.8f, 0.3f, 0.3f)},
                             {QStringLiteral("layerSelText"), QColor(120, 240, 140)},
                             {QStringLiteral("titleBG"), QColor::fromRgbF(0, 0, 0, 0.6f)},
                             {QStringLiteral("titleFontAttribs"), textAttribs(11, QColor(230, 230, 232))},
                             {QStringLiteral("attrVal"), QColor::fromRgbF(1.0f, 0.6f, 0.302419f)},
                             {QStringLiteral("attrSnap"), QColor::fromRgbF(0.302419f, 1.0f, 0.302419f)},
                             {QStringLiteral("attrMix"), QColor::fromRgbF(1.0f, 0.3f, 0.3f)}});
    // The background sits inside the text attributes next to the font and text colour, as a leaf
    // of its own, so a stored value can replace any of the three and leave the others at their
    // defaults.
    QVariantMap stickyAttribs = textAttribs(12, QColor(34, 34, 30));
    stickyAttribs.insert(QStringLiteral("BGColor"), QColor(250, 236, 150));
    theme.insert(QString::fromLatin1(ThemeColorStore::kStickyColorDict), QVariantMap{{QStringLiteral("textAttribs"), stickyAttribs}});
    theme.insert(QString::fromLatin1(ThemeColorStore::kWaveformColorDict),
                 QVariantMap{{QStringLiteral("background"), QColor(26, 26, 28)},
                             {QStringLiteral("division"), QColor(62, 62, 68)},
                             {QStringLiteral("curve"), QColor(200, 200, 204)},
                             {QStringLiteral("inspectedCurve"), QColor(250, 200, 60)},
                             {QStringLiteral("recordingStroke"), QColor(230, 70, 60)},
                             {QStringLiteral("handleFill"), QColor(120, 170, 240)},
                             {QStringLiteral("controlPointFill"), QColor(240, 150, 80)},
                             {QStringLiteral("handleStroke"), QColor(236, 236, 238)},
                             {QStringLiteral("currentTime"), QColor(90, 210, 120)},
                             {QStringLiteral("levelFill"), QColor(70, 110, 170)},
                             {QStringLiteral("levelSelectedFill"), QColor(110, 160, 230)},
                             {QStringLiteral("textAttribs"), textAttribs(10, QColor(220, 220, 222))}});
    theme.insert(QString::fromLatin1(ThemeColorStore::kStepSequencerColorDict),
                 QVariantMap{{QStringLiteral("background"), QColor(24, 24, 26)},
                             {QStringLiteral("division"), QColor(58, 58, 64)},
                             {QStringLiteral("currentTime"), QColor(250, 250, 250)},
                             {QStringLiteral("floatFill"), QColor(70, 130, 210)},
                             {QStringLiteral("indexFill"), QColor(90, 190, 120)},
                             {QStringLiteral("boolFill"), QColor(230, 150, 60)},
                             {QStringLiteral("handleFill"), QColor(180, 120, 220)},
                             {QStringLiteral("floatLevelFill"), QColor(110, 170, 250)},
                             {QStringLiteral("indexLevelFill"), QColor(130, 230, 160)},
                             {QStringLiteral("boolLevelFill"), QColor(250, 190, 90)},
                             {QStringLiteral("textAttribs"), textAttribs(8, QColor(255, 255, 255))}});
    QVariantMap aaText = textAttribs(9, QColor(236, 236, 238));
    aaText.insert(QStringLiteral("BGColor"), QColor::fromRgbF(0, 0, 0, 0.6f));
    // Gives the plain and the inspected filter the same three keys, so code reading one dictionary
    // can read the other in the same way.
    auto aaFilter = [](const QColor& handle, const QColor& curve, const QColor& outline) {
        return QVariantMap{{QStringLiteral("filterHandle"), handle},
                           {QStringLiteral("filterCurve"), curve},
                           {QStringLiteral("filterOutline"), outline}};
    };
    theme.insert(QString::fromLatin1(ThemeColorStore::kAAColorDict),
                 QVariantMap{{QStringLiteral("waveBG"), QColor(18, 18, 20)},
                             {QStringLiteral("waveColor"), QColor::fromRgbF(0.25f, 0.45f, 0.75f, 0.8f)},
                             {QStringLiteral("waveOutline"), QColor(140, 190, 250)},
                             {QStringLiteral("peakBG"), QColor(34, 34, 38)},
                             {QStringLiteral("peakColor"), QColor(250, 200, 60)},
                             {QStringLiteral("textAttribs"), aaText},
                             {QStringLiteral("filter"), aaFilter(QColor::fromRgbF(0.55f, 0.6f, 0.7f, 0.5f),
                                                                 QColor::fromRgbF(0.4f, 0.5f, 0.8f, 0.25f),
                                                                 QColor(120, 140, 200))},
                             {QStringLiteral("inspectedFilter"), aaFilter(QColor::fromRgbF(0.9f, 0.55f, 0.2f, 0.6f),
                                                                          QColor::fromRgbF(0.9f, 0.55f, 0.2f, 0.3f),
                                                                          QColor(250, 160, 70))}});
    theme.insert(QString::fromLatin1(ThemeColorStore::kDLColorDict),
                 QVariantMap{{QStringLiteral("timeColor"), QColor(90, 210, 120)},
                             {QStringLiteral("waveColor"), QColor::fromRgbF(0.35f, 0.55f, 0.85f, 0.9f)},
                             {QStringLiteral("warpColor"), QColor(250, 200, 60)}});
    return theme;
}

// ---- stored values

enum class Kind { None, Map, Color, Font, Number, Other };

// Reduces a value's type to what the merge compares. All the listed integer and floating types
// count as Number, so a stored integer 2 may replace a default of 2.0. Bools, strings and archived
// objects are Other; of these decodeLeaf() accepts only the archived objects it knows.
Kind kindOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType: return Kind::None;
    case QMetaType::QVariantMap: return Kind::Map;
    case QMetaType::QColor: return Kind::Color;
    case QMetaType::QFont: return Kind::Font;
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return Kind::Number;
    default: return Kind::Other;
    }
}

// Components of an archived colour string ("0.1 0.2 0.3 1"); none unless every part is a finite number.
std::optional<QList<double>> components(const QVariant& v)
{
    // The components may arrive as text or as raw bytes, and both are brought to bytes before
    // splitting.
    QByteArray text = v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
    // An archived string can end in a zero byte, which would stick to the last number and make its
    // conversion fail. As a space it is trimmed by simplified().
    text.replace('\0', ' ');
    QList<double> out;
    for (const QByteArray& part : text.simplified().split(' ')) {
        // Splitting empty text gives one empty part. Skipping it returns an empty list, not a
        // failure, so callers must check the count before they index.
        if (part.isEmpty())
            continue;
        bool ok = false;
        const double d = part.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return std::nullopt;
        // A component slightly out of range is pulled in and the colour kept: 1.2 becomes 1 and
        // -0.1 becomes 0.
        out.append(std::clamp(d, 0.0, 1.0));
    }
    return out;
}

// A stored leaf as a dictionary value; invalid when it cannot be one.
QVariant decodeLeaf(const QVariant& v)
{
    // Values that are already live, not archived, are handled first. An invalid QColor still has
    // the colour type, so it is tested here; otherwise it would pass the kind check and overwrite
    // a good default. Numbers all leave as double, whatever type they were stored in.
    switch (kindOf(v)) {
    case Kind::Color: return v.value<QColor>().isValid() ? QVariant(createDeviceColor(v.value<QColor>())) : QVariant();
    case Kind::Font: return v;
    case Kind::Number: return std::isfinite(v.toDouble()) ? QVariant(v.toDouble()) : QVariant();
    default: break;
    }
    // Only archived objects go on from here. Dictionaries end here as invalid, because
    // mergeStoredColors() walks them itself and passes only leaves.
    if (v.userType() != qMetaTypeId<PLKeyedObject>())
        return {};
    const auto o = v.value<PLKeyedObject>();
    if (o.className == QLatin1String("NSColor")) {
        // NSRGB takes precedence: when it is present but malformed the colour is refused, even if
        // NSWhite is there as well.
        if (o.fields.contains(QStringLiteral("NSRGB"))) {
            const auto c = components(o.fields.value(QStringLiteral("NSRGB")));
            // Three components make an opaque colour and four include alpha: "0.2 0.4 0.6" gets
            // alpha 1, while "0.2 0.4" is refused.
            if (!c || c->size() < 3 || c->size() > 4)
                return {};
            return QColor::fromRgbF(float((*c)[0]), float((*c)[1]), float((*c)[2]), c->size() > 3 ? float((*c)[3]) : 1.0f);
        }
        if (o.fields.contains(QStringLiteral("NSWhite"))) {
            const auto c = components(o.fields.value(QStringLiteral("NSWhite")));
            // Grey has one component and an optional alpha. "0.5 0.25" becomes red, green and blue
            // 0.5 with alpha 0.25.
            if (!c || c->isEmpty() || c->size() > 2)
                return {};
            const float w = float((*c)[0]);
            return QColor::fromRgbF(w, w, w, c->size() > 1 ? float((*c)[1]) : 1.0f);
        }
        return {};
    }
    if (o.className == QLatin1String("NSFont")) {
        // The name must be text: a number would turn into a family called "12".
        const QVariant nameValue = o.fields.value(QStringLiteral("NSName"));
        const QString name = nameValue.typeId() == QMetaType::QString ? nameValue.toString() : QString();
        const QVariant sizeValue = o.fields.value(QStringLiteral("NSSize"));
        const double size = sizeValue.toDouble();
        if (name.isEmpty() || kindOf(sizeValue) != Kind::Number || !std::isfinite(size) || size <= 0 || size > 1000)
            return {};
        QFont font(name);
        font.setPointSizeF(size);
        return font;
    }
    return {};
}

// The inverse of decodeLeaf(), except that it also descends into dictionaries, so a whole theme
// can be passed in one call. Numbers and other plain values go through unchanged.
QVariant encodeLeaf(const QVariant& v)
{
    switch (kindOf(v)) {
    case Kind::Map: {
        QVariantMap out;
        const QVariantMap in = v.toMap();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), encodeLeaf(it.value()));
        return out;
    }
    case Kind::Color: {
        const QColor c = createDeviceColor(v.value<QColor>());
        PLKeyedObject o{QStringLiteral("NSColor"), {}, {}};
        o.fields.insert(QStringLiteral("NSColorSpace"), 2);
        // Writes the space-separated form components() reads. Alpha is always included, so the
        // decoder sees four parts; opaque red in device colour gives "1 0 0 1". number() keeps six
        // significant digits by default.
        o.fields.insert(QStringLiteral("NSRGB"), QByteArray::number(c.redF()) + ' ' + QByteArray::number(c.greenF()) + ' '
                                                     + QByteArray::number(c.blueF()) + ' ' + QByteArray::number(c.alphaF()));
        return QVariant::fromValue(o);
    }
    case Kind::Font: {
        // Writes the same two fields that decodeLeaf() requires of a font.
        const QFont f = v.value<QFont>();
        PLKeyedObject o{QStringLiteral("NSFont"), {}, {}};
        o.fields.insert(QStringLiteral("NSName"), f.family());
        o.fields.insert(QStringLiteral("NSSize"), f.pointSizeF());
        return QVariant::fromValue(o);
    }
    default: return v;
    }
}

// Finds the part stored for one dictionary. An invalid result with unreadable false means nothing
// is stored for this key, which is normal; unreadable true means something is stored but its root
// is no dictionary. buildColorDict() logs only the second.
QVariant storedEntry(const QString& key, const QVariant& stored, bool* unreadable)
{
    *unreadable = false;
    if (!stored.isValid())
        return {};
    QVariant root = stored;
    // The stored value may be archive bytes or a dictionary already; only bytes need unarchiving.
    if (stored.typeId() == QMetaType::QByteArray) {
        PLError error;
        root = PLKeyedArchive::unarchiveObjectWithData(
            stored.toByteArray(), &error,
            {QStringLiteral("NSColor"), QStringLiteral("NSFont"), QStringLiteral("NSColorSpace")});
    }
    // Failure is judged by the result, not by the error object, so a broken archive and a readable
    // one with a different root, such as a list, end the same way.
    if (root.typeId() != QMetaType::QVariantMap) {
        *unreadable = true;
        return {};
    }
    return root.toMap().value(key);
}

} // namespace

// An unknown or empty key gives an empty dictionary. Merging into that accepts every leaf that can
// be decoded, because there is no default kind to compare with.
QVariantMap ThemeColorStore::defaultColorsDictForKey(const QString& key)
{
    // Made at first use, after the application object exists (fonts need it).
    static const QVariantMap theme = defaultTheme();
    if (key.isEmpty())
        return {};
    return theme.value(key).toMap();   // implicitly shared: the caller's edits detach its copy
}

// Overlays stored values leaf by leaf: keys that are not stored keep their default, and a refused
// leaf does not stop the rest. With a default radius of 3.0, a stored 5 is taken as 5.0, while a
// colour stored there is refused and reported as, say, "unselected/sync/radius".
void ThemeColorStore::mergeStoredColors(QVariantMap& into, const QVariantMap& stored, QStringList* refused)
{
    struct Walk {
        QStringList* refused;
        void merge(QVariantMap& into, const QVariantMap& stored, const QString& path)
        {
            for (auto it = stored.begin(); it != stored.end(); ++it) {
                const QString here = path.isEmpty() ? it.key() : path + QLatin1Char('/') + it.key();
                // None here means the default has no such key; the stored entry is then added,
                // whatever its kind.
                const Kind want = kindOf(into.value(it.key()));
                if (kindOf(it.value()) == Kind::Map) {
                    // A dictionary stored where the default has a leaf is refused as a whole, with
                    // one path reported and its children not visited. Accepting it would leave
                    // readers of that leaf without a value.
                    if (want != Kind::Map && want != Kind::None) {
                        refuse(here);
                        continue;
                    }
                    // value() returns a copy, so the merged sub-dictionary has to be inserted
                    // again for the change to reach the parent. For an unknown key the copy starts
                    // empty.
                    QVariantMap sub = into.value(it.key()).toMap();
                    merge(sub, it.value().toMap(), here);
                    into.insert(it.key(), sub);
                    continue;
                }
                const QVariant value = decodeLeaf(it.value());
                const Kind got = kindOf(value);
                // Also catches a leaf stored where the default has a dictionary, since
                // decodeLeaf() never returns one. Without this a single stored colour could
                // replace a whole group such as textAttribs.
                if (got == Kind::None || (want != Kind::None && want != got)) {
                    refuse(here);
                    continue;
                }
                into.insert(it.key(), value);
            }
        }
        void refuse(const QString& path)
        {
            // The list is optional; a caller that passes null gets the same merge without the
            // report.
            if (refused)
                refused->append(path);
        }
    };
    Walk{refused}.merge(into, stored, QString());
}

// Always returns a dictionary that starts from the defaults: anything stored that cannot be used
// is only logged, so bad stored data costs the affected entries and nothing else.
QVariantMap ThemeColorStore::buildColorDict(const QString& key, const QVariant& storedColors)
{
    QVariantMap dict = defaultColorsDictForKey(key);
    // The preview meter is added before the merge, so that stored preview colours are checked
    // against its kinds and replace it leaf by leaf.
    if (key == QLatin1String(kLevelViewColorDict) && !dict.contains(QStringLiteral("previewLevelView"))) {
        QColor level = dict.value(QStringLiteral("simpleLevelView")).toMap().value(QStringLiteral("levelColor")).value<QColor>();
        // A missing key reads as an invalid colour, and then the fixed one is used. With the
        // defaults above, the level is QColor(60, 180, 90) and the fallback is not reached.
        if (!level.isValid())
            level = QColor::fromRgbF(0.601572f, 0.081865f, 0.085191f, 1.0f);
        dict.insert(QStringLiteral("previewLevelView"),
                    levelMeter(QColor::fromRgbF(0.236f, 0.236f, 0.236f, 0.6f), level));
    }
    bool unreadable = false;
    const QVariant entry = storedEntry(key, storedColors, &unreadable);
    QStringList refused;
    // The order matters: an unreadable archive also yields an invalid entry, so it must be tested
    // first. An invalid entry without that flag means nothing is stored, and the defaults stand
    // without a log line.
    if (unreadable)
        refused.append(QStringLiteral("(unreadable archive)"));
    else if (entry.isValid() && entry.typeId() != QMetaType::QVariantMap)
        refused.append(key);
    else if (entry.isValid())
        mergeStoredColors(dict, entry.toMap(), &refused);
    // All refusals for one dictionary go into a single log line, listed by path.
    if (!refused.isEmpty())
        PLLog("theme: stored \"%s\" keeps the default for %s", qPrintable(key), qPrintable(refused.join(QStringLiteral(", "))));
    return dict;
}

// The root must map the dictionary keys, such as kButtonColorDict, to their dictionaries, because
// storedEntry() looks its key up at the top level of what it unarchives.
QByteArray ThemeColorStore::archivedColors(const QVariantMap& root)
{
    return PLKeyedArchive::archivedDataWithRootObject(encodeLeaf(root));
}

namespace {
// All dictionaries share one entry in the user defaults; each build reads that entry and takes
// only the part under its own key.
QVariantMap built(const char* key)
{
    return ThemeColorStore::buildColorDict(
        QString::fromLatin1(key),
        UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(ThemeColorStore::kColorsDefaultsKey)));
}
} // namespace

// The stored colours are read on the first call only; a later change in the user defaults does not
// show up here. The reference is to the shared dictionary itself, so an edit through it is seen by
// every later reader. It posts no redraw notification and saves nothing; that is up to the caller.
QVariantMap& ThemeColorStore::windowColorDict()
{
    static QVariantMap dict = built(kWindowColorDict);
    return dict;
}

QVariantMap& ThemeColorStore::inspectorObjectColorDict()
{
    static QVariantMap dict = built(kInspectorObjectColorDict);
    return dict;
}

// Readers go down through selection and sync before they reach a leaf, so an edit has to write the
// changed inner dictionaries back up to this one.
QVariantMap& ThemeColorStore::buttonColorDict()
{
    static QVariantMap dict = built(kButtonColorDict);
    return dict;
}

// Besides the two meters of the default theme this one holds previewLevelView, which
// buildColorDict() adds; defaultColorsDictForKey() does not return it.
QVariantMap& ThemeColorStore::levelViewColorDict()
{
    static QVariantMap dict = built(kLevelViewColorDict);
    return dict;
}
