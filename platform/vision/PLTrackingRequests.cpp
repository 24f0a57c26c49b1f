/*
 * Turns an image into normalised boxes or grey maps by running OpenCV detectors, saliency
 * algorithms and grabCut on a reduced copy. Each analysis first refuses an image without pixels,
 * and finding nothing is an empty or black result, not an error. Person segmentation ties the
 * parts together: it runs the person and face requests on the full image, then lays their largest
 * box over its own smaller colour copy. Loaded detectors live in thread-local storage, so a thread
 * pays for loading once and shares none with another.
 */
#include "platform/vision/PLTrackingRequests.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/saliency.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

constexpr int kDetectSide = 640;   // detections gain little from more pixels and cost a lot

bool refuse(const QImage& image, QString* error)
{
    if (!image.isNull() && image.width() > 0 && image.height() > 0)
        return false;
    if (error)
        *error = QStringLiteral("no image");
    return true;
}

// A grey copy no larger than `side` on its longer edge.
cv::Mat grey(const QImage& image, int side)
{
    // The matrix only borrows the QImage's pixels and row stride, so the clone is what outlives
    // this function. A 1920 x 1080 image with side 640 becomes 640 x 360; a smaller one is not
    // enlarged.
    QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    if (std::max(g.width(), g.height()) > side)
        g = g.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    cv::Mat view(g.height(), g.width(), CV_8UC1, const_cast<uchar*>(g.constBits()), size_t(g.bytesPerLine()));
    return view.clone();
}

cv::Mat colour(const QImage& image, int side)
{
    QImage c = image.convertToFormat(QImage::Format_RGB888);
    if (std::max(c.width(), c.height()) > side)
        c = c.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    cv::Mat view(c.height(), c.width(), CV_8UC3, const_cast<uchar*>(c.constBits()), size_t(c.bytesPerLine()));
    cv::Mat bgr;
    // OpenCV's colour algorithms expect BGR order; the conversion also writes to memory of its
    // own, so no clone is needed here.
    cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

QImage toImage(const cv::Mat& m)
{
    QImage out(m.cols, m.rows, QImage::Format_Grayscale8);
    // Copied row by row because QImage pads each scan line to a multiple of four bytes: 5 pixels
    // occupy 8. The matrix must hold one 8-bit channel.
    for (int row = 0; row < m.rows; ++row)
        std::copy_n(m.ptr<uchar>(row), m.cols, out.scanLine(row));
    return out;
}

// The returned pointer belongs to the calling thread's map and stays valid as other cascades are
// added, since map insertions don't move entries. A failed load is not stored, so the next call
// tries the file again.
cv::CascadeClassifier* cascade(const char* name, QString* error)
{
    thread_local std::map<std::string, cv::CascadeClassifier> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        cv::CascadeClassifier c;
        const std::string path = std::string("/usr/share/opencv4/haarcascades/") + name + ".xml";
        if (!c.load(path)) {
            if (error)
                *error = QStringLiteral("the detector file %1 is missing (opencv-data)").arg(QString::fromStdString(path));
            return nullptr;
        }
        it = loaded.emplace(name, std::move(c)).first;
    }
    return &it->second;
}

// Flips the top-left pixel origin to the bottom left. `size` must be that of the copy searched: in
// 640 x 360, the box (64, 36, 128, 72) becomes (0.1, 0.7, 0.2, 0.2), which holds for the full
// image too.
PLVisionObservation normalised(const cv::Rect& r, const cv::Size& size, float confidence)
{
    const double w = size.width, h = size.height;
    return {QString(), QRectF(r.x / w, 1.0 - (r.y + r.height) / h, r.width / w, r.height / h), confidence};
}

QList<PLVisionObservation> cascadeBoxes(const char* name, const QImage& image, QString* error, int minNeighbours)
{
    QList<PLVisionObservation> out;
    if (refuse(image, error))
        return out;
    cv::CascadeClassifier* c = cascade(name, error);
    if (!c)
        return out;
    cv::Mat g = grey(image, kDetectSide);
    // Spreads the grey levels so that dim or flat pictures still give the cascade contrast.
    cv::equalizeHist(g, g);
    std::vector<cv::Rect> boxes;
    std::vector<int> levels;
    std::vector<double> weights;
    try {
        // The final true asks for the weights used below. The 24-pixel minimum applies to the
        // reduced copy: in an image 1920 wide, anything under about 72 pixels is missed.
        c->detectMultiScale(g, boxes, levels, weights, 1.1, minNeighbours, 0, cv::Size(24, 24), cv::Size(), true);
    } catch (const cv::Exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return out;
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Cascade weights are unbounded scores; squash them into 0...1.
        const double wgt = i < weights.size() ? weights[i] : 0.0;
        // A weight of 0, also used when none was given, becomes 0.5; a weight of 2 becomes about
        // 0.88.
        out.append(normalised(boxes[i], g.size(), float(1.0 / (1.0 + std::exp(-wgt)))));
    }
    return out;
}

QList<PLVisionObservation> hogPeople(const QImage& image, QString* error)
{
    QList<PLVisionObservation> out;
    if (refuse(image, error))
        return out;
    cv::Mat g = grey(image, kDetectSide);
    // Reduction can cause this too: a 2000 x 300 panorama shrinks to 640 x 96, too low for the
    // 128-row window.
    if (g.cols < 64 || g.rows < 128)
        return out;   // smaller than the detector's window: no one can be found
    thread_local cv::HOGDescriptor hog = [] {
        cv::HOGDescriptor d;
        d.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
        return d;
    }();
    std::vector<cv::Rect> boxes;
    std::vector<double> weights;
    hog.detectMultiScale(g, boxes, weights, 0, cv::Size(8, 8), cv::Size(), 1.05, 2);
    for (size_t i = 0; i < boxes.size(); ++i) {
        // HOG boxes can reach past the picture; clipping keeps the normalised box within 0 to 1.
        const cv::Rect r = boxes[i] & cv::Rect(0, 0, g.cols, g.rows);
        const double wgt = i < weights.size() ? weights[i] : 0.0;
        // Clamped rather than squashed as for cascades, so the two detectors' confidences are not
        // on one scale.
        out.append(normalised(r, g.size(), float(std::clamp(wgt, 0.0, 1.0))));
    }
    return out;
}

QImage saliency(cv::Ptr<cv::saliency::StaticSaliency> algorithm, const QImage& image, QString* error, int side)
{
    if (refuse(image, error))
        return QImage();
    cv::Mat input = colour(image, side);
    cv::Mat map;
    try {
        if (!algorithm->computeSaliency(input, map) || map.empty()) {
            if (error)
                *error = QStringLiteral("the saliency map could not be computed");
            return QImage();
        }
    } catch (const cv::Exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return QImage();
    }
    cv::Mat bytes;
    // An 8-bit map is used as it is; other depths are taken as 0...1, so 0.2 becomes 51.
    if (map.depth() == CV_8U)
        bytes = map;
    else
        map.convertTo(bytes, CV_8U, 255.0);
    return toImage(bytes);
}

} // namespace

QList<PLVisionObservation> PLFaceRectanglesRequest::perform(const QImage& image, QString* error)
{
    return cascadeBoxes("haarcascade_frontalface_default", image, error, 5);
}

QList<PLVisionObservation> PLHumanRectanglesRequest::perform(const QImage& image, QString* error)
{
    return upperBodyOnly ? cascadeBoxes("haarcascade_upperbody", image, error, 3) : hogPeople(image, error);
}

QImage PLPersonSegmentationRequest::generate(const QImage& image, QString* error)
{
    if (refuse(image, error))
        return QImage();
    // Values below 0 count as 0 and values above 2 as 2.
    const int side = quality <= 0 ? 512 : (quality == 1 ? 320 : 160);
    cv::Mat input = colour(image, side);
    cv::Mat mask(input.rows, input.cols, CV_8UC1, cv::Scalar(0));
    PLHumanRectanglesRequest people;
    // Detection gets the full image, so `quality` doesn't change the boxes. Its errors are
    // dropped: a detector that fails counts as one that found no one, and the next is tried.
    auto boxes = people.perform(image, nullptr);
    if (boxes.isEmpty()) {
        // The upper-body cascade misses many portraits; a face stands for the head and
        // shoulders below it.
        for (const auto& f : PLFaceRectanglesRequest().perform(image, nullptr)) {
            const QRectF r = f.boundingBox;
            // Three face widths across, from the bottom edge to 0.3 face heights above the face:
            // (0.4, 0.6, 0.2, 0.2) gives (0.2, 0, 0.6, 0.86).
            boxes.append({QString(), QRectF(r.x() - r.width(), 0.0, r.width() * 3, r.y() + r.height() * 1.3), f.confidence});
        }
    }
    if (boxes.isEmpty()) {
        people.upperBodyOnly = false;
        boxes = people.perform(image, nullptr);
    }
    if (boxes.isEmpty())
        return toImage(mask);
    const auto largest = std::max_element(boxes.cbegin(), boxes.cend(), [](const auto& a, const auto& b) {
        return a.boundingBox.width() * a.boundingBox.height() < b.boundingBox.width() * b.boundingBox.height();
    });
    const QRectF n = largest->boundingBox;
    // Back to pixels with a top-left origin: (0.2, 0, 0.6, 0.86) on a 320 x 320 copy starts at
    // (64, 44) and measures 192 x 275.
    cv::Rect box(int(n.x() * input.cols), int((1.0 - n.y() - n.height()) * input.rows), int(n.width() * input.cols),
                 int(n.height() * input.rows));
    // A box derived from a face near an edge can start outside the picture.
    box &= cv::Rect(0, 0, input.cols, input.rows);
    if (box.width < 2 || box.height < 2 || box.width >= input.cols - 1 || box.height >= input.rows - 1) {
        mask(box).setTo(255);   // grabCut needs background around the box
        return toImage(mask);
    }
    cv::Mat labels, bg, fg;
    try {
        cv::grabCut(input, labels, box, bg, fg, 2, cv::GC_INIT_WITH_RECT);
    } catch (const cv::Exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return QImage();
    }
    // grabCut marks everything outside the box as background, so white appears only inside it.
    mask.setTo(255, (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD));
    return toImage(mask);
}

QImage PLAttentionSaliencyRequest::generate(const QImage& image, QString* error)
{
    return saliency(cv::makePtr<cv::saliency::StaticSaliencySpectralResidual>(), image, error, 256);
}

QImage PLObjectnessSaliencyRequest::generate(const QImage& image, QString* error)
{
    return saliency(cv::makePtr<cv::saliency::StaticSaliencyFineGrained>(), image, error, 256);
}
