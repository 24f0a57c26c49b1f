#pragma once
// A panel (made from interface descriptions) that, like the modular windows, sends the keys it
// does not use to the UI-item key router and stops taking frame changes once torn down. The
// window manager keeps its decorations. Main thread only.
#include <QRectF>
#include <QWidget>

#include <atomic>

class MirxPanel : public QWidget {
public:
    explicit MirxPanel(const QRectF& contentRect = QRectF(0, 0, 200, 200), QWidget* parent = nullptr);
    ~MirxPanel() override;

    // Ignored once deleted.
    void setFrame(const QRectF& frame, bool display = true);
    bool deleted() const { return deleted_.load(); }
    void prepareToBeDeleted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    std::atomic<bool> deleted_{false};
};
