/*
 * Turns the parade scope's settings into a keyed map and back, and compares two sets of them.
 * Saving and loading share the same key strings, and the layout travels as a name rather than a
 * number. A new setting has to be added to the save, the load and the comparison alike.
 */
#include "analysis/models/PLMTLParadeScopeState.h"

#include "analysis/models/ScopeSnapshotValues.h"

using namespace ScopeSnapshotValues;

QString ParadeScopeDrawLayoutName(ParadeScopeDrawLayout layout)
{
    switch (layout) {
    case 0: return QStringLiteral("Waveform");
    case 1: return QStringLiteral("Parade");
    default: return QStringLiteral("Unknown ParadeScopeDrawLayout");
    }
}

// Matches the exact, case-sensitive name; everything else becomes 0. A layout of 7 is therefore
// saved as "Unknown ParadeScopeDrawLayout" and loads as Waveform.
ParadeScopeDrawLayout ParadeScopeDrawLayoutFromName(const QString& name)
{
    return name == QLatin1String("Parade") ? 1 : 0;
}

PLMTLParadeScopeState PLMTLParadeScopeState::createWithSnapshot(const QVariantMap& snapshot)
{
    PLMTLParadeScopeState s;
    s.loadSnapshot(snapshot);
    return s;
}

QVariantMap PLMTLParadeScopeState::createSnapshot() const
{
    return {
        {"kParadeScopeSrcImgHeightKey", qint64(srcImgHeight)},
        {"kParadeScopeRenderSizeKey", stringFromSize(renderSize)},
        {"kParadeScopeDrawLayoutKey", ParadeScopeDrawLayoutName(drawLayout)},
        {"kParadeScopeAnalysisWidthKey", qint64(analysisWidth)},
        {"kParadeScopeAnalysisHeightKey", qint64(analysisHeight)},
        {"kParadeScopeColorizeKey", colorize},
        {"kParadeScopeGraticuleKey", showGraticule},
        {"kParadeScopeGraticuleColorKey", archiveColor(gratColor)},
        {"kParadeScopeGain", gain},
    };
}

void PLMTLParadeScopeState::loadSnapshot(const QVariantMap& m)
{
    // Fallbacks come from a fresh default state, not from this object, so loading a partial map
    // does not merge it into the current settings.
    const PLMTLParadeScopeState d;
    // Counts beyond a texture side would only make buffers no GPU can hold.
    srcImgHeight = uint32_t(readInt(m, "kParadeScopeSrcImgHeightKey", d.srcImgHeight, 1, 16384));
    analysisWidth = uint32_t(readInt(m, "kParadeScopeAnalysisWidthKey", d.analysisWidth, 1, 16384));
    analysisHeight = uint32_t(readInt(m, "kParadeScopeAnalysisHeightKey", d.analysisHeight, 1, 4096));
    renderSize = readSize(m, "kParadeScopeRenderSizeKey", d.renderSize);
    drawLayout = ParadeScopeDrawLayoutFromName(readString(m, "kParadeScopeDrawLayoutKey"));
    colorize = readBool(m, "kParadeScopeColorizeKey", d.colorize);
    showGraticule = readBool(m, "kParadeScopeGraticuleKey", d.showGraticule);
    gratColor = readColor(m, "kParadeScopeGraticuleColorKey");
    gain = readDouble(m, "kParadeScopeGain", d.gain);
}

// QSizeF compares with a small tolerance, while gain must match exactly. QColor equality includes
// the colour spec, so the same colour held as HSV and as RGB differs.
bool PLMTLParadeScopeState::isEqualTo(const PLMTLParadeScopeState& o) const
{
    return srcImgHeight == o.srcImgHeight && renderSize == o.renderSize && drawLayout == o.drawLayout
        && analysisWidth == o.analysisWidth && analysisHeight == o.analysisHeight && colorize == o.colorize
        && gain == o.gain && gratColor == o.gratColor && showGraticule == o.showGraticule;
}
