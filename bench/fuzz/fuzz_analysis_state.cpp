// Feeds arbitrary property lists to the scope state loaders. Whatever loads must be usable by the
// render pass as is: sizes whole-texture-sized and finite, counts in range, draw types and plot
// modes known, and a second load of the saved state gives the same state.
#include "analysis/models/ScopesState.h"
#include "platform/foundation/PLPlistXmlReader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void checkSize(const QSizeF& s)
{
    if (!std::isfinite(s.width()) || !std::isfinite(s.height()) || s.width() < 1 || s.height() < 1
        || s.width() > 16384 || s.height() > 16384)
        std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    PLError error;
    const QVariant v = PLPlistXmlReader::read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    if (v.typeId() != QMetaType::QVariantMap)
        return 0;
    const auto s = ScopesState::createWithSnapshot(v.toMap());
    checkSize(s.scopeRenderSize);
    checkSize(s.allScopesRenderSize);
    checkSize(s.paradeScopeState.renderSize);
    checkSize(s.pointScopeState.renderSize);
    checkSize(s.pointScopeState.analysisSize);
    checkSize(s.vectorScopeState.maxAnalysisResolution);
    if (s.paradeScopeState.analysisHeight < 1 || s.paradeScopeState.analysisHeight > 4096
        || s.paradeScopeState.drawLayout < 0 || s.paradeScopeState.drawLayout > 1
        || (s.vectorScopeState.drawType != 0 && s.vectorScopeState.drawType != 1)
        || !std::isfinite(s.paradeScopeState.gain) || !std::isfinite(s.vectorScopeState.gain)
        || !std::isfinite(s.pointScopeState.gain) || !(s.vectorScopeState.elementSize > 0))
        std::abort();
    if (!(ScopesState::createWithSnapshot(s.createSnapshot()) == s))
        std::abort();
    return 0;
}
