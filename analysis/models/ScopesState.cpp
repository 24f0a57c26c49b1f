/*
 * Fills in, saves and restores the settings of one scopes plugin and works out which taps they
 * call for. create() sets the defaults, which loadSnapshot() then uses as fallbacks, so a reload
 * overwrites the whole object and keeps nothing it held before. createSnapshot() and
 * loadSnapshot() share their key strings: a key renamed on one side only would lose that setting
 * on reload. The three per-scope states travel as nested maps inside the main one.
 */
#include "analysis/models/ScopesState.h"

#include "analysis/models/ScopeSnapshotValues.h"

#include <QStringList>

using namespace ScopeSnapshotValues;

ScopesState ScopesState::create()
{
    ScopesState s;
    s.paradeScopeState.analysisHeight = 256;
    s.paradeScopeState.renderSize = QSizeF(1024, 1024);
    s.paradeScopeState.showGraticule = false;
    // The per-scope states get a copy of the default colour, so a later change to the outer
    // gratColor doesn't reach them by itself.
    s.paradeScopeState.gratColor = s.gratColor;
    s.pointScopeState.analysisSize = QSizeF(1024, 1024);
    s.pointScopeState.renderSize = QSizeF(1024, 1024);
    s.pointScopeState.showGraticule = false;
    s.pointScopeState.gratColor = s.gratColor;
    s.vectorScopeState.showGraticule = false;
    s.vectorScopeState.gratColor = s.gratColor;
    return s;
}

ScopesState ScopesState::createWithSnapshot(const QVariantMap& snapshot)
{
    auto s = create();
    s.loadSnapshot(snapshot);
    return s;
}

QVariantMap ScopesState::createSnapshot() const
{
    return {
        {"enableParade", enableParadeScope},
        {"enablePoint", enablePointScope},
        {"enableVector", enableVectorScope},
        {"enableVideo", enableVideoPreview},
        {"enableAllScopes", enableAllScopes},
        {"whichScope", qint64(visibleScope)},
        {"showGratPrev", showGraticuleInPrev},
        {"showGratTaps", showGraticuleInTaps},
        {"gratColor", archiveColor(gratColor)},
        {"publishTaps", publishToTaps},
        {"scopeSize", stringFromSize(scopeRenderSize)},
        {"displaySize", stringFromSize(allScopesRenderSize)},
        {"paradeScope", paradeScopeState.createSnapshot()},
        {"pointScope", pointScopeState.createSnapshot()},
        {"vectorScope", vectorScopeState.createSnapshot()},
    };
}

void ScopesState::loadSnapshot(const QVariantMap& m)
{
    const auto d = create();
    enableParadeScope = readBool(m, "enableParade", d.enableParadeScope);
    enablePointScope = readBool(m, "enablePoint", d.enablePointScope);
    enableVectorScope = readBool(m, "enableVector", d.enableVectorScope);
    enableVideoPreview = readBool(m, "enableVideo", d.enableVideoPreview);
    enableAllScopes = readBool(m, "enableAllScopes", d.enableAllScopes);
    // Held only to the 32-bit range, not to the five listed scopes, so code that switches on it
    // must cope with other numbers.
    visibleScope = int32_t(readInt(m, "whichScope", d.visibleScope, INT32_MIN, INT32_MAX));
    showGraticuleInPrev = readBool(m, "showGratPrev", d.showGraticuleInPrev);
    showGraticuleInTaps = readBool(m, "showGratTaps", d.showGraticuleInTaps);
    gratColor = readColor(m, "gratColor");
    publishToTaps = readBool(m, "publishTaps", d.publishToTaps);
    scopeRenderSize = readSize(m, "scopeSize", d.scopeRenderSize);
    allScopesRenderSize = readSize(m, "displaySize", d.allScopesRenderSize);
    // Only a value stored as a map counts; a missing key or another type gives nullopt. An empty
    // map still counts and goes to the scope's own loader instead of the defaults from create().
    const auto sub = [&](const char* key) {
        const auto v = m.value(key);
        return v.typeId() == QMetaType::QVariantMap ? std::optional(v.toMap()) : std::nullopt;
    };
    if (const auto p = sub("paradeScope"))
        paradeScopeState = PLMTLParadeScopeState::createWithSnapshot(*p);
    else
        paradeScopeState = d.paradeScopeState;
    if (const auto p = sub("pointScope"))
        pointScopeState = PLMTLPointScopeState::createWithSnapshot(*p);
    else
        pointScopeState = d.pointScopeState;
    if (const auto p = sub("vectorScope"))
        vectorScopeState = PLMTLVectorScopeState::createWithSnapshot(*p);
    else
        vectorScopeState = d.vectorScopeState;
}

bool ScopesState::allScopesTapWanted() const
{
    // The master switch alone isn't enough: with all four parts off there would be nothing to
    // tile.
    return enableAllScopes && (enableParadeScope || enablePointScope || enableVectorScope || enableVideoPreview);
}

QStringList ScopesState::wantedTapNames(const QString& pluginName) const
{
    // The suffix is joined without a space, so "Scopes" gives "Scopes- Waveform". The video
    // preview has no tap of its own but is enough to bring in "- All". publishToTaps isn't looked
    // at here.
    QStringList out;
    if (enableParadeScope)
        out << pluginName + QStringLiteral("- Waveform");
    if (enablePointScope)
        out << pluginName + QStringLiteral("- Point");
    if (enableVectorScope)
        out << pluginName + QStringLiteral("- Vector");
    if (allScopesTapWanted())
        out << pluginName + QStringLiteral("- All");
    return out;
}
