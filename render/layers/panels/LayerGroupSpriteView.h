#pragma once
// The layout editor view inside a group tab: owns its own LayerGroupSpriteManager (multi-sprite
// interaction off) and redraws when the manager's size or sprites change.
// Main thread: made, used and destroyed there (a widget). Its manager may be read from any
// thread through spriteManager().
#include <QSizeF>
#include <QWidget>

#include <atomic>
#include <memory>

class LayerGroupController;
class LayerGroupSpriteManager;
class LayerGroupSpriteManagerView;

class LayerGroupSpriteView : public QWidget {
public:
    explicit LayerGroupSpriteView(QWidget* parent = nullptr);
    ~LayerGroupSpriteView() override;

    const std::shared_ptr<LayerGroupSpriteManager>& spriteManager() const { return spriteManager_; }
    std::shared_ptr<LayerGroupController> groupController() const;
    void setGroupController(const std::shared_ptr<LayerGroupController>& controller);

    // False once torn down; passes the size to the manager and redraws when that answered true.
    bool setLastGroupSize(const QSizeF& size);
    void setSpritesNeedUpdate(bool needsUpdate);
    // Asks for a redraw (update()).
    void setNeedsDisplay(bool needsDisplay);
    // How often the view asked for a redraw; for tests.
    int redrawRequests() const { return redrawRequests_; }

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::atomic<bool> deleted_{false};
    std::shared_ptr<LayerGroupSpriteManager> spriteManager_;
    std::shared_ptr<LayerGroupSpriteManagerView> managerLink_;   // held weakly by the manager
    std::weak_ptr<LayerGroupController> groupController_;
    int redrawRequests_ = 0;
};
