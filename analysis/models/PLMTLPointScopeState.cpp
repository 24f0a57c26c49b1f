/*
 * Saves the point scope's settings to a string-keyed map and restores them from one, with the plot
 * mode written by name instead of number. Loading assigns every field, and the fallbacks it hands
 * the readers come from a newly made state, not from what the object held before.
 */
#include "analysis/models/PLMTLPointScopeState.h"

#include "analysis/models/ScopeSnapshotValues.h"

using namespace ScopeSnapshotValues;

QString ScopePlotModeName(int32_t plotMode)
{
    // A mode other than 0 or 1 does not survive a round trip: it is saved as "Unknown PlotMode",
    // which ScopePlotModeFromName turns into 0.
    switch (plotMode) {
    case 0: return QStringLiteral("YCbCr");
    case 1: return QStringLiteral("HSV");
    default: return QStringLiteral("Unknown PlotMode");
    }
}

int32_t ScopePlotModeFromName(const QString& name)
{
    return name == QLatin1String("HSV") ? 1 : 0;
}

PLMTLPointScopeState PLMTLPointScopeState::createWithSnapshot(const QVariantMap& snapshot)
{
    PLMTLPointScopeState s;
    s.loadSnapshot(snapshot);
    return s;
}

QVariantMap PLMTLPointScopeState::createSnapshot() const
{
    return {
        {"kPointScopeRenderSizeKey", stringFromSize(renderSize)},
        {"kPointScopePlotModeKey", ScopePlotModeName(plotMode)},
        {"kPointScopeInputImageSizeKey", stringFromSize(inputImageSize)},
        {"kPointScopeAnalysisSizeKey", stringFromSize(analysisSize)},
        {"kPointScopeColorizeKey", colorize},
        {"kPointScopeGraticuleKey", showGraticule},
        {"kPointScopeGratColorKey", archiveColor(gratColor)},
        {"kPointScopeGainKey", gain},
        {"kPointScopePointSizeKey", pointSize},
    };
}

void PLMTLPointScopeState::loadSnapshot(const QVariantMap& m)
{
    const PLMTLPointScopeState d;
    renderSize = readSize(m, "kPointScopeRenderSizeKey", d.renderSize);
    plotMode = ScopePlotModeFromName(readString(m, "kPointScopePlotModeKey"));
    inputImageSize = readSize(m, "kPointScopeInputImageSizeKey", d.inputImageSize);
    analysisSize = readSize(m, "kPointScopeAnalysisSizeKey", d.analysisSize);
    colorize = readBool(m, "kPointScopeColorizeKey", d.colorize);
    showGraticule = readBool(m, "kPointScopeGraticuleKey", d.showGraticule);
    gratColor = readColor(m, "kPointScopeGratColorKey");
    gain = readDouble(m, "kPointScopeGainKey", d.gain);
    pointSize = readDouble(m, "kPointScopePointSizeKey", d.pointSize);
    // The size must lie above 0 and at most at 256: a saved 0 or 300 becomes the default 8, while
    // 256 is kept.
    if (pointSize <= 0.0 || pointSize > 256.0)
        pointSize = d.pointSize;
}
