#pragma once
// The tracking analyses over OpenCV: face and person rectangles by its cascades and HOG people
// detector, a person mask cut from the largest person box, and saliency maps. Boxes are
// normalised image coordinates (origin at the bottom left) like every observation.
//
// Threads: a request is used by one thread at a time; the loaded cascades are kept per thread.
#include "platform/vision/PLVisionRequest.h"

class PLFaceRectanglesRequest : public PLVisionRequest {
public:
    QList<PLVisionObservation> perform(const QImage& image, QString* error) override;
};

// Upper bodies by default; whole bodies (the HOG people detector) with upperBodyOnly off.
class PLHumanRectanglesRequest : public PLVisionRequest {
public:
    bool upperBodyOnly = true;
    QList<PLVisionObservation> perform(const QImage& image, QString* error) override;
};

// A one-channel map of the image (Format_Grayscale8), smaller than the image when the analysis
// works on a reduced copy; a null image with `error` on failure.
class PLMaskRequest {
public:
    virtual ~PLMaskRequest() = default;
    virtual QImage generate(const QImage& image, QString* error) = 0;
};

// White where the largest person is, by grabCut seeded with the person box (upper body, else
// below a face, else whole body); all black when no one is found. quality 0 works on the largest
// copy, 2 on the smallest.
class PLPersonSegmentationRequest : public PLMaskRequest {
public:
    int quality = 1;
    QImage generate(const QImage& image, QString* error) override;
};

// Where the eye goes first (spectral residual).
class PLAttentionSaliencyRequest : public PLMaskRequest {
public:
    QImage generate(const QImage& image, QString* error) override;
};

// Object-like regions. The trained objectness files are not packaged here, so the fine-grained
// static saliency map stands in for them.
class PLObjectnessSaliencyRequest : public PLMaskRequest {
public:
    QImage generate(const QImage& image, QString* error) override;
};
