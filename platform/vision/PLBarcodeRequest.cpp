/*
 * Finds barcodes in an image with ZBar and returns one observation per decoded symbol, holding its
 * text, a confidence and a box in fractions of the image size. The picture is turned to 8-bit
 * grey, packed without row padding and scanned once. A failure returns an empty list and fills
 * `error` when given; an image without codes also returns an empty list but leaves `error`
 * untouched.
 */
#include "platform/vision/PLBarcodeRequest.h"

#include <zbar.h>

#include <algorithm>
#include <climits>

using namespace zbar;

QString PLBarcodeRequest::payloadString(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);   // bad sequences become U+FFFD
}

QList<PLVisionObservation> PLBarcodeRequest::perform(const QImage& image, QString* error)
{
    QList<PLVisionObservation> out;
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        if (error)
            *error = QStringLiteral("no image");
        return out;
    }
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width(), h = grey.height();
    // ZBar wants tight rows.
    QByteArray y800(qsizetype(w) * h, Qt::Uninitialized);
    // QImage pads rows to four bytes: a 10-pixel row occupies 12, of which 10 are copied.
    for (int row = 0; row < h; ++row)
        std::copy_n(grey.constScanLine(row), w, y800.data() + qsizetype(row) * w);

    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_t* zimage = zbar_image_create();
    if (!scanner || !zimage) {
        if (scanner)
            zbar_image_scanner_destroy(scanner);
        if (zimage)
            zbar_image_destroy(zimage);
        if (error)
            *error = QStringLiteral("the code scanner could not be made");
        return out;
    }
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    // The payload's own bytes: ZBar's guess of a text encoding reads UTF-8 as Shift JIS.
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, unsigned(w), unsigned(h));
    // With no cleanup handler the pixels stay owned by `y800`, which must outlive the scan.
    zbar_image_set_data(zimage, y800.constData(), unsigned(y800.size()), nullptr);
    const int found = zbar_scan_image(scanner, zimage);
    if (found < 0) {
        if (error)
            *error = QStringLiteral("the code scan failed");
    } else {
        for (const zbar_symbol_t* s = zbar_image_first_symbol(zimage); s; s = zbar_symbol_next(s)) {
            PLVisionObservation o;
            o.string = payloadString(QByteArray(zbar_symbol_get_data(s), int(zbar_symbol_get_data_length(s))));
            const int quality = zbar_symbol_get_quality(s);
            o.confidence = quality > 0 ? 1.0f : 0.5f;
            // Inverted limits, so the first point sets all four.
            int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
            const unsigned points = zbar_symbol_get_loc_size(s);
            for (unsigned i = 0; i < points; ++i) {
                x0 = std::min(x0, zbar_symbol_get_loc_x(s, i));
                x1 = std::max(x1, zbar_symbol_get_loc_x(s, i));
                y0 = std::min(y0, zbar_symbol_get_loc_y(s, i));
                y1 = std::max(y1, zbar_symbol_get_loc_y(s, i));
            }
            // Y is flipped to count from the bottom edge. In a 200x100 image, points spanning x 20
            // to 60 and y 10 to 30 give (0.1, 0.7, 0.2, 0.2).
            if (points > 0)
                o.boundingBox = QRectF(double(x0) / w, 1.0 - double(y1) / h, double(x1 - x0) / w, double(y1 - y0) / h);
            out.append(std::move(o));
        }
    }
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    return out;
}
