#pragma once
// The theme colour dictionaries shared by whole families of views: one live dictionary per family,
// made once per process from the default theme overlaid with the stored theme (the user default
// "colors"), and edited in place by the colour editors. Readers take the value when they draw.
//
// A dictionary holds colours (QColor, in RGB form), numbers (double), text attributes (a map with
// "NSFont" and "NSColor") and nested maps of the same. The stored theme is a keyed archive of one
// map whose entries are these dictionaries under their keys; colours and fonts in it are archived
// NSColor ("NSRGB" or "NSWhite" component strings) and NSFont ("NSName", "NSSize") objects.
//
// Main thread only (the dictionaries carry no lock).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class ThemeColorStore {
public:
    static constexpr const char* kColorsDefaultsKey = "colors";
    static constexpr const char* kWindowColorDict = "windowColorDict";
    static constexpr const char* kInspectorObjectColorDict = "inspectorObjectColorDict";
    static constexpr const char* kButtonColorDict = "buttonColorDict";
    static constexpr const char* kLevelViewColorDict = "levelViewColorDict";
    // Kept by the media bin's views (the clip grid's class owns the live dictionary).
    static constexpr const char* kMediaBinColorDict = "mediaBinColorDict";
    // Kept by the sticky notes themselves (their class owns the live dictionary).
    static constexpr const char* kStickyColorDict = "stickyColorDict";
    // Kept by the curves (PLWaveform owns the live dictionary).
    static constexpr const char* kWaveformColorDict = "waveformColorDict";
    // Kept by the step views (StepSequencer owns the live dictionary).
    static constexpr const char* kStepSequencerColorDict = "stepSequencerColorDict";
    // Kept by the audio analysis views (AAFFTGLView owns the live dictionary).
    static constexpr const char* kAAColorDict = "aaColorDict";
    // Kept by the data looper's views (DataLooper owns the live dictionary).
    static constexpr const char* kDLColorDict = "dlColorDict";

    // The live dictionaries, built at first use from the default theme and the user default.
    static QVariantMap& windowColorDict();
    static QVariantMap& inspectorObjectColorDict();
    static QVariantMap& buttonColorDict();
    static QVariantMap& levelViewColorDict();

    // A new copy of the default theme's entry for `key`; empty for an empty or unknown key.
    static QVariantMap defaultColorsDictForKey(const QString& key);

    // One dictionary: the default for `key` (level meters gain their preview entry when it lacks
    // one), overlaid with the entry `key` of `storedColors` (the raw value of the user default:
    // archive data, or already a map). What is stored replaces defaults key by key and nested maps
    // merge; a stored value of the wrong type, a colour whose components are not all finite
    // numbers, a font without name or sane size, or an unreadable archive keeps the default and is
    // logged, once per dictionary.
    static QVariantMap buildColorDict(const QString& key, const QVariant& storedColors);

    // The overlay step of buildColorDict; the paths of the stored values refused go to `refused`.
    static void mergeStoredColors(QVariantMap& into, const QVariantMap& stored, QStringList* refused);

    // The stored form of a map of dictionaries (what the theme preferences write into "colors").
    static QByteArray archivedColors(const QVariantMap& root);

    ThemeColorStore() = delete;
};
