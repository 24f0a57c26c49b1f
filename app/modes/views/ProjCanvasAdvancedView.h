#pragma once
// The layout drawing of the advanced output mode: the screens (outlined, with their origin and
// size) and every configured output window (in red), all fitted into the view so that a window
// far from the screens still shows. Drawn y up, as the frames are measured.
// Main thread only; reads the mode's arrays as locked copies.
#include <QWidget>

#include <memory>

class ProjCanvasAdvancedController;

class ProjCanvasAdvancedView : public QWidget {
public:
    explicit ProjCanvasAdvancedView(std::shared_ptr<ProjCanvasAdvancedController> controller, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::weak_ptr<ProjCanvasAdvancedController> controller_;
};
