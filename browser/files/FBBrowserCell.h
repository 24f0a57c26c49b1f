#pragma once
// One row of the column browser as it is drawn: its title, its icon fitted to the zoom size, and
// the zoom arithmetic the browser, the preview drawer and the tables share. Value type; the
// column model fills one per drawn row on the main thread.
#include <QImage>
#include <QSizeF>
#include <QString>

class FBBrowserCell {
public:
    // The row height of a zoom step: 8 z + 17 for 0, 1, 2; 12 points for anything else.
    static int zoomHeight(qint64 zoom);
    // The size an image of `imageSize` takes fitted inside `target`, keeping its proportions;
    // empty for an empty target or image.
    static QSizeF fittedSize(const QSizeF& imageSize, const QSizeF& target);

    // The image fitted into `size`: cleared for a null image or an empty size, unchanged for an
    // image without a positive width and height.
    void setImageWithUnsizedImage(const QImage& image, const QSizeF& size);

    QImage image() const { return image_; }
    void setImage(const QImage& image) { image_ = image; }
    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    bool isLeaf() const { return leaf_; }
    void setLeaf(bool leaf) { leaf_ = leaf; }

private:
    QImage image_;
    QString title_;
    bool leaf_ = false;
};
