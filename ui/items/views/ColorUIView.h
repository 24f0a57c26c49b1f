#pragma once
// The view of a colour item (ColorUI): the colour opaque in the lower-right half, over white in
// the left wedge and over black in the top wedge, the theme frame while inspected, and the drop
// highlight. A click inspects the item (Shift toggles it), a right click opens the context menu;
// a click never changes the colour. Threads: as ColorItemView; the kind's render pass is
// _renderAllColorUIs (the UI-item render thread calls it after the wheels').
#include "ui/items/views/ColorItemView.h"

class ColorUI;

class ColorUIView : public ColorItemView {
public:
    // Made for an item (a new one when null).
    explicit ColorUIView(std::shared_ptr<ColorUI> item = nullptr, QWidget* parent = nullptr);
    ~ColorUIView() override;

    std::shared_ptr<ColorUI> colorUI() const { return colorUI_; }
    static void _renderAllColorUIs() { renderAll(Kind::ColorUI); }

    // The picture for these inputs, in y-up coordinates. Any thread.
    static void drawColorUI(QPainter& painter, const QSizeF& size, const ColorUI& item);

protected:
    quint64 itemRenderGeneration() const override;
    void drawPicture(QPainter& painter, const QSizeF& size) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const std::shared_ptr<ColorUI> colorUI_;
};
