#pragma once
// One analysis of a still image and what it saw: a list of observations, each a string (a text
// line's top candidate, a code's payload) with where it lies, in normalised image coordinates
// (0 to 1, origin at the bottom left), and a confidence in 0...1.
//
// Threads: a request is used by one thread at a time; perform never touches a GL context or the
// main thread, so it belongs on a work queue.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

struct PLVisionObservation {
    QString string;
    QRectF boundingBox;
    float confidence = 0;
};

class PLVisionRequest {
public:
    virtual ~PLVisionRequest() = default;
    // The observations in reading order; on failure none, with `error` (when given) saying why.
    // A null or empty image is a failure.
    virtual QList<PLVisionObservation> perform(const QImage& image, QString* error) = 0;
};

// The observations' strings joined by single spaces, in order; empty strings are left out.
QString PLVisionJoinedStrings(const QList<PLVisionObservation>& observations);
