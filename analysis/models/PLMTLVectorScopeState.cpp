/*
 * Turns the vector scope's settings into a snapshot map and back. createWithSnapshot starts from a
 * default state and hands the map to loadSnapshot, which assigns every field, so nothing of an
 * earlier state survives a load. The type-checking readers in ScopeSnapshotValues supply a default
 * where an entry is absent or unusable. The keys must stay identical in createSnapshot and
 * loadSnapshot, or a setting silently returns to its default.
 */
#include "analysis/models/PLMTLVectorScopeState.h"

#include "analysis/models/PLMTLPointScopeState.h"
#include "analysis/models/ScopeSnapshotValues.h"

#include <algorithm>

using namespace ScopeSnapshotValues;

QString VectorScopeDrawTypeName(int32_t drawType)
{
    switch (drawType) {
    case 0: return QStringLiteral("Points");
    case 1: return QStringLiteral("Lines");
    default: return QStringLiteral("Unknown DrawType");
    }
}

// Not a full inverse of the function above: a draw type of 7 is saved as "Unknown DrawType" and
// loads as 0.
int32_t VectorScopeDrawTypeFromName(const QString& name)
{
    return name == QLatin1String("Lines") ? 1 : 0;
}

PLMTLVectorScopeState PLMTLVectorScopeState::createWithSnapshot(const QVariantMap& snapshot)
{
    PLMTLVectorScopeState s;
    s.loadSnapshot(snapshot);
    return s;
}

QVariantMap PLMTLVectorScopeState::createSnapshot() const
{
    return {
        {"kVectorScopeSceneStateDrawTypeKey", VectorScopeDrawTypeName(drawType)},
        {"kVectorScopeSceneStatePlotModeKey", ScopePlotModeName(plotMode)},
        {"kVectorScopeSceneStateMaxAnalysisResolutionKey", stringFromSize(maxAnalysisResolution)},
        {"kVectorScopeSceneStateElementSizeKey", elementSize},
        {"kVectorScopeSceneStateGainKey", gain},
        {"kVectorScopeSceneStateColorizeKey", colorize},
        {"kVectorScopeSceneStateGraticuleKey", showGraticule},
        {"kVectorScopeSceneStateGratColorKey", archiveColor(gratColor)},
    };
}

void PLMTLVectorScopeState::loadSnapshot(const QVariantMap& m)
{
    // Defaults come from a fresh state, not from the values this object holds before the load.
    const PLMTLVectorScopeState d;
    // A missing draw type is the default; a named one that is not "Lines" is points.
    const auto dt = readString(m, "kVectorScopeSceneStateDrawTypeKey");
    drawType = dt.isNull() ? d.drawType : VectorScopeDrawTypeFromName(dt);
    plotMode = ScopePlotModeFromName(readString(m, "kVectorScopeSceneStatePlotModeKey"));
    maxAnalysisResolution = readSize(m, "kVectorScopeSceneStateMaxAnalysisResolutionKey", d.maxAnalysisResolution);
    elementSize = readDouble(m, "kVectorScopeSceneStateElementSizeKey", d.elementSize);
    // readDouble has already refused non-finite numbers; this bounds the rest: 256 is kept, while
    // 0 and 300 become 4.
    if (elementSize <= 0.0 || elementSize > 256.0)
        elementSize = d.elementSize;
    gain = readDouble(m, "kVectorScopeSceneStateGainKey", d.gain);
    colorize = readBool(m, "kVectorScopeSceneStateColorizeKey", d.colorize);
    showGraticule = readBool(m, "kVectorScopeSceneStateGraticuleKey", d.showGraticule);
    gratColor = readColor(m, "kVectorScopeSceneStateGratColorKey");
}

float PLMTLVectorScopeState::shaderGain() const
{
    // Only the returned value is clamped: a gain of 1.5 is still saved as 1.5, though the shaders
    // get 1.
    return std::clamp(float(gain), 0.f, 1.f);
}
