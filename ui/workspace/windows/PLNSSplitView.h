#pragma once
// The split view of the workspace panels: 8-point dividers drawn as a round knob, and a snapshot
// of the divider positions ("positions": one per subview, the last the end edge of the last
// subview; the older "statesArray" is read too). Divider i follows subview i.
// Main thread only.
#include <QImage>
#include <QSplitter>
#include <QVariantMap>

class PLNSSplitView : public QSplitter {
public:
    explicit PLNSSplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    static int dividerThickness() { return 8; }
    // The 32 × 32 knob, made once; null when it could not be made.
    static const QImage& dividerKnob();
    // The knob scaled into the square of the rectangle's smaller side, centred.
    static void drawDividerInRect(QPainter& painter, const QRectF& rect);

    // The end edge of subview n, or of the nearest expanded one before it; 0 when there is none.
    double positionOfDividerAtIndex(int index) const;
    // Moves divider `index` (after subview `index`) to the position; an index without a divider
    // and a position that is not finite are ignored.
    void setPosition(double position, int ofDividerAtIndex);

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // A stored value of the older form: a plain number, else a numeric expression without
    // variables; NaN when it is neither.
    static double valueOfStoredPosition(const QString& text);

protected:
    QSplitterHandle* createHandle() override;

private:
    bool subviewIsCollapsed(int index) const;
};
