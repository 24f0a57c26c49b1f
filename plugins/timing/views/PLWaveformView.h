#pragma once
// The curve display view: a light curve view painted on the main thread, in which the two-channel
// mixer's options inspector shows and edits its fade curves, with the crossfade position as the
// time line. It shares the data source, the plot layout, the snapping, the hit test and the node
// and control-point edit rules with the editor (PLWaveformViewCore), and differs in: no label, no
// value diamonds, no drag and drop, sizes fixed in points, its own menu on a right-button press,
// and edits on locked curves too (the model still refuses additions and removals there).
//
// Place it like any widget and give it its data source:
//     auto* view = new PLWaveformView(dataSource, parent);   // held weakly
//     view->reloadData();   // once the interface is up, and whenever the curves change
//
// Threads: a widget; everything on main. The data source is asked from the main thread only.
#include "platform/sprites/PLSpriteView.h"
#include "plugins/timing/views/PLWaveformFlippedView.h"
#include "plugins/timing/views/PLWaveformViewCore.h"

#include <QPointer>

#include <memory>

#include <QMenu>

class PLWaveformView : public PLWaveformFlippedView<PLSpriteView> {
public:
    explicit PLWaveformView(QWidget* parent = nullptr);
    explicit PLWaveformView(const std::weak_ptr<WaveformViewDataSourceProtocol>& dataSource, QWidget* parent = nullptr);
    ~PLWaveformView() override;

    void setDataSource(const std::weak_ptr<WaveformViewDataSourceProtocol>& dataSource);
    // Non-owning: the owner clears it (nullptr) before it goes.
    void setDataSource(WaveformViewDataSourceProtocol* dataSource);
    std::shared_ptr<WaveformViewDataSourceProtocol> dataSource() const { return core_.dataSource(); }

    // levelsWidth 28; the sprites are laid out again and the view repainted.
    void reloadData();

    // The menu a right-button press on the plot area shows (not owned).
    void setMenu(QMenu* menu) { menu_ = menu; }
    QMenu* menu() const { return menu_; }

    std::shared_ptr<PLWaveformNode> selectedNode() const { return core_.selectedNode(); }
    void setSelectedNode(const std::shared_ptr<PLWaveformNode>& node) { core_.setSelectedNode(node); }
    double levelsWidth() const { return levelsWidth_; }
    double snapTolerance() const { return core_.snapTolerance(); }
    // Curves' frame (y up).
    QPointF snapPointToGrid(const QPointF& point, const QRectF& rect) const { return core_.snapPointToGrid(point, rect); }
    QRectF plotArea() const { return core_.plotArea(); }
    std::shared_ptr<PLSprite> bgSprite() const { return bgSprite_; }
    std::shared_ptr<PLSprite> levelSprite() const { return levelSprite_; }

    void prepareToBeDeleted() override;

protected:
    void updateSprites() override;
    void drawRect(QPainter& painter, const QRectF& dirty) override;

private:
    void drawBgSprite(PLSprite& sprite, QPainter& painter);
    void drawLevelSprite(PLSprite& sprite, QPainter& painter);
    void drawCurveSprite(PLSprite& sprite, QPainter& painter);
    void drawNodeSprite(PLSprite& sprite, QPainter& painter);
    void drawControlPointSprite(PLSprite& sprite, QPainter& painter);
    void markForUpdate();
    void showMenu();

    PLWaveformViewCore core_;
    std::shared_ptr<PLSprite> bgSprite_;
    std::shared_ptr<PLSprite> levelSprite_;
    double levelsWidth_ = 0;
    QVariantMap colors_;   // the curve colours of this paint
    QPointer<QMenu> menu_;
};
