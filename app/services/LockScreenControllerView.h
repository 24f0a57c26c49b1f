#pragma once
// The lock window's picture: the file of "lockModeImgFile" when it exists and loads, else the
// "LockScreen" png of the resources; drawn over black, scaled down into the window when it is
// larger. Main thread.
#include <QImage>
#include <QRectF>

class QPainter;

class LockScreenControllerView {
public:
    explicit LockScreenControllerView(const QRectF& frame);

    QImage image() const { return image_; }
    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame) { frame_ = frame; }
    void paint(QPainter& painter) const;

    // The picture the lock shows: the stored file's, else the resource's (null when neither loads).
    static QImage loadLockImage();

private:
    QRectF frame_;
    QImage image_;
};
