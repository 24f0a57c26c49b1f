#pragma once
// The view of a local-preset item: its presets as one row of named buttons, with "+" and the
// read/write toggle at the right end and, when the presets do not all fit, "<" and ">" page
// buttons at the left end. The four buttons are button views of the item's four button items
// (the item binds them when this view is added). Paging: presetSpritePageIndices holds the index
// of the first preset of every page; the row layout (LocalPresetLayout, a pure function) runs on
// the render thread whenever the sprites need an update.
//
// Threads: made, shown, clicked and torn down on main; the layout and rendering on the UI-item
// render thread (local-preset list). The page counters sit under pageLock_ (a leaf); the page
// start list under its own lock; the item's preset list is only read through the item. Page
// buttons are shown or hidden on main.
#include "ui/controls/ButtonUIObjectControl.h"
#include "ui/controls/PLUIObjectControl.h"
#include "ui/items/localpreset/LocalPresetViewProtocol.h"

#include <QList>
#include <QPointer>
#include <QRectF>

#include <mutex>

class LocalPresetTargetProtocol;
class LocalPresetUIObject;

// The row layout of a local-preset view, from the label widths of its presets.
struct LocalPresetLayout {
    QList<QRectF> rects;         // per preset
    QList<bool> shown;           // per preset: on the current page
    QList<qint64> pageStarts;    // paged only: first preset index of each page, from 0
    int pages = 1;
    int currentPage = 0;
    bool paged = false;
    QRectF strip;
    QRectF background;           // integral

    // The buttons' frames for a view of `size`: toggle, "+", "<", ">".
    static QRectF editFrame(const QSizeF& size) { return {size.width() - size.height(), 0, size.height(), size.height()}; }
    static QRectF plusFrame(const QSizeF& size)
    {
        return {size.width() - 2 * size.height() - 1, 0, size.height(), size.height()};
    }
    static QRectF prevFrame(const QSizeF& size) { return {0, 0, size.height(), size.height()}; }
    static QRectF nextFrame(const QSizeF& size) { return {size.height() + 1, 0, size.height(), size.height()}; }

    // `labelWidths` are the presets' text widths (a button is 4 points wider); `currentPage` the
    // page shown before.
    static LocalPresetLayout layout(const QList<double>& labelWidths, const QRectF& bounds, int currentPage);
    // The page that shows the preset at `index` of `count`, given the page starts and the page
    // count of the last layout: 9,999,999 (the last page at the next layout) for the last preset.
    static int pageForPresetIndex(qint64 index, qint64 count, const QList<qint64>& pageStarts, int pages);
};

class LocalPresetUIObjectControl : public PLUIObjectControl, public LocalPresetViewProtocol {
public:
    explicit LocalPresetUIObjectControl(QWidget* parent = nullptr);
    ~LocalPresetUIObjectControl() override;

    std::shared_ptr<LocalPresetUIObject> localPresetItem() const;

    // ---- forwards to the item (nothing when deleted or unbound)
    void addPresetTarget(const std::shared_ptr<LocalPresetTargetProtocol>& target, const QString& key);
    void removePresetTargetForKey(const QString& key);
    void setPresetTypeString(const QString& type);
    QString presetTypeString() const;

    // ---- paging (any thread)
    void showPageWithPresetAtIndex(qint32 index) override;
    void prevPageButtonUsed() override;
    void nextPageButtonUsed() override;
    int presetSpritePages() const;
    int presetSpriteCurrentPage() const;
    QList<qint64> presetSpritePageIndices() const;

    // ---- the button views
    ButtonUIObjectControl* plusButtonControl() const { return plusButtonControl_; }
    ButtonUIObjectControl* editButtonControl() const { return editButtonControl_; }
    ButtonUIObjectControl* prevPageControl() const { return prevPageControl_; }
    ButtonUIObjectControl* nextPageControl() const { return nextPageControl_; }
    PLUIObjectViewProtocol* plusButtonView() override;
    PLUIObjectViewProtocol* editButtonView() override;
    PLUIObjectViewProtocol* prevPageButtonView() override;
    PLUIObjectViewProtocol* nextPageButtonView() override;

    void prepareToBeDeleted() override;

protected:
    void updateBGAndPresetSprites() override;
    void renderContents(QPainter& painter, const QRectF& bounds) override;
    void drawBgSprite(PLSprite& sprite, QPainter& painter) override;
    void drawPresetSprite(PLSprite& sprite, QPainter& painter) override;
    void actionPresetSprite(PLSprite& sprite) override;
    bool followsItemChangesOnMain() const override { return true; }
    void itemDidChange() override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void _placeButtons();
    void _setPageButtonsHidden(bool hidden);
    QVariantMap _colorLeaf() const;

    QPointer<ButtonUIObjectControl> plusButtonControl_;
    QPointer<ButtonUIObjectControl> editButtonControl_;
    QPointer<ButtonUIObjectControl> prevPageControl_;
    QPointer<ButtonUIObjectControl> nextPageControl_;

    mutable std::mutex pageLock_;   // a leaf: the two counters
    int presetSpritePages_ = 1;
    int presetSpriteCurrentPage_ = 0;
    mutable std::mutex pageIndicesLock_;   // a leaf: the page start list
    QList<qint64> presetSpritePageIndices_;
    ButtonLook::ThemeCopy theme_;   // the theme's button colours, copied on main
    std::atomic<bool> pageButtonsHidden_{true};
};
