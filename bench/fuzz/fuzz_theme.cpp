// Feeds arbitrary bytes as the stored theme (the "colors" user default): as the keyed archive it
// normally is, and as the property-list value a hand-edited defaults file may hold instead. Every
// dictionary built must keep the default theme's shape: each default entry still there with a
// value of the same kind, colours valid, numbers finite. The same bytes go through the theme
// file reader: what it accepts holds only families of theme values and reads back the same after
// writing.
#include "bench/fuzz/FuzzSupport.h"
#include "platform/foundation/PLPropertyList.h"
#include "prefs/models/M6ThemeFile.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>

#include <cmath>
#include <iterator>
#include <cstdlib>

namespace {
void sameShape(const QVariantMap& defaults, const QVariantMap& built)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        const QVariant v = built.value(it.key());
        fuzz::check(v.typeId() == it.value().typeId());
        if (v.typeId() == QMetaType::QVariantMap)
            sameShape(it.value().toMap(), v.toMap());
        else if (v.typeId() == QMetaType::QColor)
            fuzz::check(v.value<QColor>().isValid());
        else if (v.typeId() == QMetaType::Double)
            fuzz::check(std::isfinite(v.toDouble()));
    }
}

const char* const kKeys[] = {ThemeColorStore::kWindowColorDict, ThemeColorStore::kInspectorObjectColorDict,
                             ThemeColorStore::kButtonColorDict, ThemeColorStore::kLevelViewColorDict};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Fonts need the application object; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    const QByteArray in = fuzz::bytes(data, size);
    // One dictionary per input (each reads the whole archive), picked by the input's length.
    const QString key = QString::fromLatin1(kKeys[size % std::size(kKeys)]);
    static QVariantMap defaults[std::size(kKeys)];
    QVariantMap& fallback = defaults[size % std::size(kKeys)];
    if (fallback.isEmpty())
        fallback = ThemeColorStore::buildColorDict(key, QVariant());

    const QVariantMap built = ThemeColorStore::buildColorDict(key, in);
    sameShape(fallback, built);
    PLError error;
    const QVariant plist = PLPropertyList::read(in, &error);
    if (plist.isValid())
        sameShape(fallback, ThemeColorStore::buildColorDict(key, plist));
    // What the preferences write from it must read back with the same shape.
    const QByteArray stored = ThemeColorStore::archivedColors({{key, built}});
    fuzz::check(!stored.isEmpty());
    sameShape(fallback, ThemeColorStore::buildColorDict(key, stored));

    if (const auto theme = M6ThemeFile::decode(in)) {
        for (auto it = theme->cbegin(); it != theme->cend(); ++it) {
            fuzz::check(M6ThemeFile::familyKeys().contains(it.key()));
            fuzz::check(it.value().typeId() == QMetaType::QVariantMap);
        }
        const auto again = M6ThemeFile::decode(M6ThemeFile::encode(*theme));
        fuzz::check(again.has_value() && again->keys() == theme->keys());
    }
    return 0;
}
