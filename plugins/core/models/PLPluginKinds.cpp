/*
 * Keeps the fixed table of plugin kinds and converts between a kind's class name, display name and
 * asset name. Conversions look a value up in one column and return the same row of another.
 * Factories are kept apart in a registry behind a mutex and are accepted only for class names in
 * the table, so a kind may be known and still have no factory. Two further functions check
 * receiver and effect class names against short lists of their own.
 */
#include "plugins/core/models/PLPluginKinds.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <QHash>

#include <mutex>

namespace {

struct KindRow {
    const char* className;
    const char* name;   // display name and asset name alike
};

// The order here is the order of every list handed out. Lookups take the first match, so a class
// name or display name used twice would make the later row unreachable from that name.
constexpr KindRow kRows[] = {
    {"ClockPlugin", "Clock Plugin"},
    {"MediaBrowser", "Media Bin"},
    {"Preview", "Preview"},
    {"AudioAnalysisPlugin", "Audio Analysis"},
    {"LFOPlugin", "LFO"},
    {"TwoChannelMixer", "Two Channel Mixer"},
    {"WiiMote", "Wiimote"},
    {"SyphonOutput", "Syphon Output"},
    {"PLQCPlugin", "QC-based plugins"},
    {"PLVuoPlugin", "Vuo-based plugins"},
    {"PLTDPlugin", "TouchDesigner-based plugins"},
    {"ControlSurface", "Control Surface"},
    {"CommDisplay", "Comm Display"},
    {"StepSequencer", "Step Sequencer"},
    {"StickyPlugin", "Sticky"},
    {"VideoCapture", "Movie Recorder"},
    {"VideoToDMX", "Video To DMX"},
    {"DMXFixturesPlugin", "DMX Fixtures"},
    {"DataLooper", "Data Looper"},
    {"BlackMagicOutput", "BlackMagic Output"},
    {"CuesPlugin", "Cue List"},
    {"HIDInputPlugin", "HID Input"},
    {"TimecodePlugin", "Timecode"},
    {"OSCQueryClient", "OSCQuery Client"},
    {"NDIOutput", "NDI Output"},
    {"VideoTracking", "Video Tracking"},
    {"OCR", "OCR"},
    {"Scopes", "Scopes"},
};

// Builds the lists once, on first use, and returns references that stay valid until the program
// ends. The index is not checked, so callers pass a Column value.
const QStringList& column(int which)
{
    static const QStringList columns[3] = {
        [] {
            QStringList l;
            for (const KindRow& r : kRows)
                l << QString::fromLatin1(r.className);
            return l;
        }(),
        [] {
            QStringList l;
            for (const KindRow& r : kRows)
                l << QString::fromLatin1(r.name);
            return l;
        }(),
        [] {
            QStringList l;
            for (const KindRow& r : kRows)
                l << QString::fromLatin1(r.name);
            return l;
        }(),
    };
    return columns[which];
}

// The values index the array in column(), so the two must keep the same order.
enum Column { ClassColumn = 0, DisplayColumn = 1, AssetColumn = 2 };

// Matches exactly, case included: "WiiMote" is a class name and "Wiimote" a display name. Going
// from display to class, "Sticky" is found at row 14, which gives "StickyPlugin". A null value
// returns null without a log line; an unknown one, the empty string included, is logged first.
QString convert(const char* function, const QString& value, Column from, Column to)
{
    if (value.isNull())
        return {};
    const qsizetype row = column(from).indexOf(value);
    if (row < 0) {
        // The temporary from PLLogBounded lives until the whole call ends, so the pointer taken
        // from it holds for the logging.
        PLLog("ERR: %s, unrecognized (%s)", function, PLLogBounded(value).constData());
        return {};
    }
    return column(to).at(row);
}

struct FactoryRegistry {
    std::mutex lock;   // a leaf
    QHash<QString, PLPluginFactory> factories;
};

FactoryRegistry& registry()
{
    static FactoryRegistry r;
    return r;
}

} // namespace

const QList<PLPluginKind>& PLPluginKinds()
{
    static const QList<PLPluginKind> kinds = [] {
        QList<PLPluginKind> l;
        for (const KindRow& r : kRows)
            l.append({QString::fromLatin1(r.className), QString::fromLatin1(r.name), QString::fromLatin1(r.name)});
        return l;
    }();
    return kinds;
}

// Refuses a class name outside the table and an empty factory, with a log line for both.
// Registering a class again replaces its earlier factory.
void PLRegisterPluginFactory(const QString& className, PLPluginFactory factory)
{
    if (!column(ClassColumn).contains(className) || !factory) {
        PLLog("ERR: %s, refused (%s)", "PLRegisterPluginFactory", PLLogBounded(className).constData());
        return;
    }
    FactoryRegistry& r = registry();
    // Taken only now because the name lists never change once built; the lock guards just the
    // hash.
    std::lock_guard<std::mutex> g(r.lock);
    r.factories.insert(className, std::move(factory));
}

void PLClearPluginFactoriesForTests()
{
    FactoryRegistry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.factories.clear();
}

// An empty result has three causes: a null name, an unknown name, or a known kind whose factory
// was not registered. Only the unknown name is logged, so callers must test the result before
// calling it.
PLPluginFactory SafePluginClassFromPluginClassName(const QString& className)
{
    if (className.isNull())
        return {};
    if (!column(ClassColumn).contains(className)) {
        PLLog("ERR: %s, unrecognized (%s)", "SafePluginClassFromPluginClassName", PLLogBounded(className).constData());
        return {};
    }
    FactoryRegistry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    // Returns a copy made under the lock. The caller runs it after the lock is released, so a
    // factory may itself use the registry without a deadlock.
    return r.factories.value(className);
}

QString PluginClassNameFromHumanReadablePluginName(const QString& displayName)
{
    return convert("PluginClassNameFromHumanReadablePluginName", displayName, DisplayColumn, ClassColumn);
}

QString HumanReadablePluginNameFromPluginClassName(const QString& className)
{
    return convert("HumanReadablePluginNameFromPluginClassName", className, ClassColumn, DisplayColumn);
}

QString PluginAssetNameFromPluginClassName(const QString& className)
{
    return convert("PluginAssetNameFromPluginClassName", className, ClassColumn, AssetColumn);
}

QString PluginClassNameFromPluginAssetName(const QString& assetName)
{
    return convert("PluginClassNameFromPluginAssetName", assetName, AssetColumn, ClassColumn);
}

const QStringList& PluginClassNameArray()
{
    return column(ClassColumn);
}

const QStringList& PluginHumanReadableNameArray()
{
    return column(DisplayColumn);
}

const QStringList& PluginAssetNameArray()
{
    return column(AssetColumn);
}

// An unknown name falls back to "PLNodeReceiver" without a log line, so only a null name gives a
// null result.
QString SafeNodeReceiverClassFromString(const QString& name)
{
    if (name.isNull())
        return {};
    static const QStringList known = {QStringLiteral("FloatNodeReceiver"), QStringLiteral("BoolNodeReceiver"),
                                      QStringLiteral("StringNodeReceiver"), QStringLiteral("ColorNodeReceiver"),
                                      QStringLiteral("MBTriggerReceiver")};
    return known.contains(name) ? name : QStringLiteral("PLNodeReceiver");
}

// Has no fallback: an unknown name is logged and gives null, the same result as a null name, so
// callers must handle null here.
QString SafeCustomVidFXClassFromString(const QString& name)
{
    if (name.isNull())
        return {};
    static const QStringList known = {QStringLiteral("PLLUTVidFXObject"), QStringLiteral("PLLUTMixer"),
                                      QStringLiteral("PLLUTMaskMixer")};
    if (known.contains(name))
        return name;
    PLLog("*****************ERR: %s UNRECOGNZED %s", "SafeCustomVidFXClassFromString", PLLogBounded(name).constData());
    return {};
}
