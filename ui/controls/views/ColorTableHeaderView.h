#pragma once
// The header of themed tables and outlines: it fills itself with its background colour and draws
// each column's PLNSTableHeaderCell (falling back to the model's title). Its frame colour is kept
// for the grid but not drawn by the header itself. The colours may be read from any thread.
// Main thread only otherwise.
#include <QColor>
#include <QHeaderView>

#include <functional>
#include <mutex>

class PLNSTableHeaderCell;

class ColorTableHeaderView : public QHeaderView {
public:
    explicit ColorTableHeaderView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    ~ColorTableHeaderView() override;

    QColor bgColor() const;
    void setBGColor(const QColor& color);
    QColor frameColor() const;
    void setFrameColor(const QColor& color);

    // The height the header takes in its table; -1 follows the style.
    void setHeaderHeight(int height);
    int headerHeight() const { return headerHeight_; }
    QSize sizeHint() const override;

    // Where the header cell of a section comes from (the table's columns); null answers none.
    using CellForSection = std::function<PLNSTableHeaderCell*(int logicalIndex)>;
    void setCellForSection(CellForSection lookup) { cellForSection_ = std::move(lookup); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    mutable std::mutex lock_;
    QColor bgColor_;
    QColor frameColor_;
    int headerHeight_ = -1;
    CellForSection cellForSection_;
};
