#pragma once
// The settings of one video tracking plugin: which analyses run, how persons and faces are
// tracked, how hands are reported and the person-mask quality. A plain value: the plugin copies
// it under its own lock and passes work on the copy.
#include <QSize>
#include <QVariantMap>

#include <cstdint>

struct VideoTrackingState {
    bool minimumLatency = false;
    bool humanDetectEnabled = false;
    bool humanDetectFullBody = false;
    int32_t humanDetectStickiness = 8;
    bool humanDetectShowPreview = false;
    bool faceDetectEnabled = false;
    int32_t faceDetectStickiness = 8;
    bool faceDetectShowPreview = false;
    bool handDetectEnabled = false;
    int32_t handDetectMaxCount = 2;
    int32_t handDetectChirality = 3;   // 0 All, 1 Left, 2 Right, 3 Pairs
    bool handDetectShowPreview = false;
    bool humanMaskEnabled = false;
    uint64_t humanMaskQuality = 1;     // 0 Accurate, 1 Balanced, 2 Fast
    bool attentionSaliencyMaskEnabled = false;
    bool objectSaliencyMaskEnabled = false;

    bool anyAnalysisEnabled() const;
    QVariantMap createSnapshot() const;
    // Every field from its key; a missing or unreadable key takes the default.
    void loadSnapshot(const QVariantMap& snapshot);
    static VideoTrackingState createWithSnapshot(const QVariantMap& snapshot);
    bool operator==(const VideoTrackingState&) const = default;
};

// The detector's chirality for a hand mode: -1 left, 1 right, 0 any.
int ChiralityForHandMode(int32_t mode);

// The texture a mask is shown in: the frame's shape, its shorter side the mask's shorter side,
// so a square mask of a wide frame is stretched back to the frame's aspect. Empty for an empty
// frame or mask.
QSize VideoTrackingMaskSize(QSize frame, QSize mask);
