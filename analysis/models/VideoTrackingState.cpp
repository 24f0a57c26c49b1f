/*
 * Stores video tracking settings in a variant map, restores them, and holds two small conversions
 * for hand chirality and mask texture size. Restoring goes through readBool() and readInt(), which
 * turn unusable values into defaults, so the struct ends up within the limits given in
 * loadSnapshot() whatever the map holds. The keys written by createSnapshot() must match those
 * read by loadSnapshot(), or a setting falls back to its default after a round trip.
 */
#include "analysis/models/VideoTrackingState.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kMinimumLatency = "kVideoAnalysisMinimumLatency";

// Takes a real bool as it is, and otherwise a value that converts to a number, where nonzero is
// true. Text that isn't a number, a missing key and NaN give the fallback; unlike readInt(), a
// numeric string such as "1" is accepted.
bool readBool(const QVariantMap& s, const char* key, bool fallback)
{
    const QVariant v = s.value(QLatin1String(key));
    bool ok = false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const double d = v.toDouble(&ok);
    // NaN is the one value unequal to itself, so d == d rejects it; without that test NaN != 0
    // would read as true.
    return ok && d == d ? d != 0 : fallback;
}

// A number that fits; anything else (a string, NaN, out of range) is the default.
int64_t readInt(const QVariantMap& s, const char* key, int64_t fallback, int64_t low, int64_t high)
{
    const QVariant v = s.value(QLatin1String(key));
    if (v.typeId() == QMetaType::QString || !v.isValid())
        return fallback;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // The check comes before the cast, since casting a double outside the target range is
    // undefined.
    if (!ok || !(d >= double(low) && d <= double(high)))
        return fallback;
    // The fraction is cut off: 2.9 loads as 2. With an upper limit of 64, 64.5 has already been
    // refused and doesn't become 64.
    return int64_t(d);
}

} // namespace

bool VideoTrackingState::anyAnalysisEnabled() const
{
    // Only the six analysis switches count. Preview, full-body and latency settings change how an
    // analysis runs or shows but don't start one.
    return humanDetectEnabled || faceDetectEnabled || handDetectEnabled || humanMaskEnabled
        || attentionSaliencyMaskEnabled || objectSaliencyMaskEnabled;
}

QVariantMap VideoTrackingState::createSnapshot() const
{
    return {
        {QLatin1String(kMinimumLatency), minimumLatency},
        {QStringLiteral("kVideoAnalysisHumanDetectEnabledKey"), humanDetectEnabled},
        {QStringLiteral("kVideoAnalysisHumanDetectFullBodyKey"), humanDetectFullBody},
        {QStringLiteral("kVideoAnalysisHumanDetectStickinessKey"), humanDetectStickiness},
        {QStringLiteral("kVideoAnalysisHumanDetectShowPreviewKey"), humanDetectShowPreview},
        {QStringLiteral("kVideoAnalysisFaceDetectEnabledKey"), faceDetectEnabled},
        {QStringLiteral("kVideoAnalysisFaceDetectStickinessKey"), faceDetectStickiness},
        {QStringLiteral("kVideoAnalysisFaceDetectShowPreviewKey"), faceDetectShowPreview},
        {QStringLiteral("kVideoAnalysisHandDetectEnabledKey"), handDetectEnabled},
        {QStringLiteral("kVideoAnalysisHandDetectMaxCountKey"), handDetectMaxCount},
        {QStringLiteral("kVideoAnalysisHandDetectChiralityKey"), uint32_t(handDetectChirality)},
        {QStringLiteral("kVideoAnalysisHandDetectShowPreviewKey"), handDetectShowPreview},
        {QStringLiteral("kVideoAnalysisHumanMaskEnabledKey"), humanMaskEnabled},
        {QStringLiteral("kVideoAnalysisHumanMaskQualityKey"), int32_t(humanMaskQuality)},
        {QStringLiteral("kVideoAnalysisAttentionSaliencyMaskEnabledKey"), attentionSaliencyMaskEnabled},
        {QStringLiteral("kVideoAnalysisObjectSaliencyMaskEnabledKey"), objectSaliencyMaskEnabled},
    };
}

void VideoTrackingState::loadSnapshot(const QVariantMap& s)
{
    // Fallbacks come from a fresh object, not from the current values, so loading an empty map
    // resets the state.
    const VideoTrackingState d;
    minimumLatency = readBool(s, kMinimumLatency, d.minimumLatency);
    humanDetectEnabled = readBool(s, "kVideoAnalysisHumanDetectEnabledKey", d.humanDetectEnabled);
    humanDetectFullBody = readBool(s, "kVideoAnalysisHumanDetectFullBodyKey", d.humanDetectFullBody);
    humanDetectStickiness = int32_t(readInt(s, "kVideoAnalysisHumanDetectStickinessKey", d.humanDetectStickiness, 0, INT32_MAX));
    humanDetectShowPreview = readBool(s, "kVideoAnalysisHumanDetectShowPreviewKey", d.humanDetectShowPreview);
    faceDetectEnabled = readBool(s, "kVideoAnalysisFaceDetectEnabledKey", d.faceDetectEnabled);
    faceDetectStickiness = int32_t(readInt(s, "kVideoAnalysisFaceDetectStickinessKey", d.faceDetectStickiness, 0, INT32_MAX));
    faceDetectShowPreview = readBool(s, "kVideoAnalysisFaceDetectShowPreviewKey", d.faceDetectShowPreview);
    handDetectEnabled = readBool(s, "kVideoAnalysisHandDetectEnabledKey", d.handDetectEnabled);
    handDetectMaxCount = int32_t(readInt(s, "kVideoAnalysisHandDetectMaxCountKey", d.handDetectMaxCount, 0, 64));
    // The limits match the modes listed in the header. A number outside them gives the default 3
    // and isn't moved to the nearest mode; the mask quality below works the same way with 0 to 2.
    handDetectChirality = int32_t(readInt(s, "kVideoAnalysisHandDetectChiralityKey", d.handDetectChirality, 0, 3));
    handDetectShowPreview = readBool(s, "kVideoAnalysisHandDetectShowPreviewKey", d.handDetectShowPreview);
    humanMaskEnabled = readBool(s, "kVideoAnalysisHumanMaskEnabledKey", d.humanMaskEnabled);
    humanMaskQuality = uint64_t(readInt(s, "kVideoAnalysisHumanMaskQualityKey", int64_t(d.humanMaskQuality), 0, 2));
    attentionSaliencyMaskEnabled = readBool(s, "kVideoAnalysisAttentionSaliencyMaskEnabledKey", d.attentionSaliencyMaskEnabled);
    objectSaliencyMaskEnabled = readBool(s, "kVideoAnalysisObjectSaliencyMaskEnabledKey", d.objectSaliencyMaskEnabled);
}

VideoTrackingState VideoTrackingState::createWithSnapshot(const QVariantMap& snapshot)
{
    VideoTrackingState s;
    s.loadSnapshot(snapshot);
    return s;
}

int ChiralityForHandMode(int32_t mode)
{
    // Modes 0 and 3 both give 0: pairs need hands of either side, so the detector isn't
    // restricted.
    return mode == 1 ? -1 : (mode == 2 ? 1 : 0);
}

QSize VideoTrackingMaskSize(QSize frame, QSize mask)
{
    // QSize counts as empty when either side is zero or less, so this also keeps the division by
    // the frame height below from meeting a zero.
    if (frame.isEmpty() || mask.isEmpty())
        return {};
    const int side = std::min(mask.width(), mask.height());
    const double aspect = double(frame.width()) / frame.height();
    // The longer side is computed and the shorter kept, so the result is never smaller than the
    // mask's shorter side. A 1920×1080 frame with a 68×68 mask has aspect 1.778, and 68 × 1.778 =
    // 120.9 gives 121×68. A portrait frame divides instead, giving 68×121.
    if (aspect >= 1)
        return {std::max(1, int(std::lround(side * aspect))), side};
    return {side, std::max(1, int(std::lround(side / aspect)))};
}
