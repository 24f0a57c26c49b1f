#pragma once
// Codes of an image by ZBar, every symbology it knows (QR, EAN, Code 128…). A payload that is not
// UTF-8 is read with replacement characters for its bad bytes; a QR code's bytes are taken as they
// are, never re-encoded by a guess.
#include "platform/vision/PLVisionRequest.h"

#include <QByteArray>

class PLBarcodeRequest : public PLVisionRequest {
public:
    QList<PLVisionObservation> perform(const QImage& image, QString* error) override;
    static QString payloadString(const QByteArray& bytes);
};
