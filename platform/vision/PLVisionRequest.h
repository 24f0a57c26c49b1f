#pragma once
// One analysis of a still image and what it saw: a list of observations, each a string (a text
// line's top candidate, a code's payload) with where it lies, in normalised image coordinates
// (0 to 1, origin at the bottom left), and a confidence in 0...1.
//
// Threads: a request is used by one thread at a time; perform never touches a GL context or the
// main thread, so it belongs on a work queue. cancel() is the exception: any thread may call it.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <atomic>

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

    // Any thread: a perform in work stops at its next chance (a slow one checks as it goes) and
    // fails with the error "cancelled", as does every later one. What quits or replaces a
    // request must not wait out a long analysis.
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

// The observations' strings joined by single spaces, in order; empty strings are left out.
QString PLVisionJoinedStrings(const QList<PLVisionObservation>& observations);
