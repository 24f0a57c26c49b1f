/*
 * Builds the theme editor for the waveform colours from two tables, one of colour wells and one of
 * font wells, and hands out one shared editor bound to PLWaveform's dictionary.
 */
#include "plugins/timing/WaveformColorManager.h"

#include "plugins/timing/models/PLWaveform.h"
#include "ui/controls/models/RedrawNotifications.h"

// A row gives an identifier, a label and a path of keys into the dictionary. Identifier and key
// can differ: "recordingCurve" is stored under "recordingStroke", and "time" under "currentTime".
// A path of two keys goes one map deeper, so the text colour sits under "NSColor" inside
// "textAttribs".
WaveformColorManager::WaveformColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, RedrawNotifications::kWaveform,
                        {
                            {"background", "Background", {"background"}, nullptr},
                            {"division", "Divisions", {"division"}, nullptr},
                            {"curve", "Curve", {"curve"}, nullptr},
                            {"inspectedCurve", "Inspected curve", {"inspectedCurve"}, nullptr},
                            {"recordingCurve", "Recording curve", {"recordingStroke"}, nullptr},
                            {"handleFill", "Handle fill", {"handleFill"}, nullptr},
                            {"controlPointFill", "Control point fill", {"controlPointFill"}, nullptr},
                            {"handleStroke", "Handle stroke", {"handleStroke"}, nullptr},
                            {"time", "Current time", {"currentTime"}, nullptr},
                            {"levelFill", "Level", {"levelFill"}, nullptr},
                            {"levelSelectedFill", "Selected level", {"levelSelectedFill"}, nullptr},
                            {"textColor", "Text colour", {"textAttribs", "NSColor"}, nullptr},
                        },
                        {
                            {"textFont", "Font", {"textAttribs", "NSFont"}, nullptr},
                        },
                        Style{false, true})
{
    view_->setObjectName(QStringLiteral("WaveformColorManager"));
}

WaveformColorManager* WaveformColorManager::mainInstance()
{
    // The static is initialised on the first call alone, and nothing here deletes the object, so
    // callers can keep the pointer.
    static auto* manager = new WaveformColorManager(&PLWaveform::_waveformColorDict());
    return manager;
}
