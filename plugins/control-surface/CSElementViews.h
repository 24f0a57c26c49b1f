#pragma once
// The views of a control surface's position and colour items: the builder's position and HSV
// colour views, which also show their item in its pane when the performer reaches for it. A click
// on the position item inspects it (Shift toggles that), and so does moving its pad; a click on
// the colour item's wheel or title inspects the colour item. Made through ElementViewRegistry and
// owned by the parent. Main thread only.
#include "ui/builder/ColorElementViews.h"
#include "ui/builder/PositionElementView.h"

#include <memory>

class CSColorElementHSV;
class CSPositionElement;

class CSPositionElementView : public PositionElementView {
public:
    explicit CSPositionElementView(const std::shared_ptr<CSPositionElement>& element, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<CSPositionElement> item_;
};

class CSColorElementHSVView : public ColorElementHSVView {
public:
    explicit CSColorElementHSVView(const std::shared_ptr<CSColorElementHSV>& element, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void inspect();
    std::weak_ptr<CSColorElementHSV> item_;
};

// Makes these the views of every control-surface position and colour item.
void registerCSElementViews();
