// Feeds arbitrary bytes as a stored window layout: read as a property list, as the workspace and
// preference files hold it, then restored onto three live windows over two screens. Every window
// the restore moves or makes must get a finite frame within the size bound that lies on a screen.
#include "bench/fuzz/FuzzSupport.h"
#include "platform/foundation/PLPropertyList.h"
#include "ui/workspace/windows/WindowLayout.h"
#include "ui/workspace/windows/WindowLayoutMatching.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
const WindowLayoutScreens& screens()
{
    static const WindowLayoutScreens s{QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1055),
                                       {QRectF(0, 0, 1920, 1080), QRectF(-1280, 100, 1280, 1024)}};
    return s;
}

// What a window is handed must be a frame a window can take.
void checkPlaced(const QVariantMap& snap)
{
    const QRectF f = WindowLayout::getWindowFrameFromSnapDict(snap, screens());
    fuzz::check(std::isfinite(f.x()) && std::isfinite(f.y()) && std::isfinite(f.width()) && std::isfinite(f.height()));
    fuzz::check(f.width() >= 1 && f.height() >= 1);
    fuzz::check(f.width() <= WindowLayout::kMaxWindowExtent && f.height() <= WindowLayout::kMaxWindowExtent);
    bool onScreen = false;
    for (const QRectF& s : screens().frames)
        onScreen = onScreen || f.intersects(s);
    fuzz::check(onScreen);
    const QSizeF e = WindowLayout::expandedSize(snap);
    fuzz::check(std::isfinite(e.width()) && std::isfinite(e.height()) && e.width() <= WindowLayout::kMaxWindowExtent
          && e.height() <= WindowLayout::kMaxWindowExtent);
}

class Window : public WindowLayoutWindow {
public:
    explicit Window(QVariantMap snap) : snap_(std::move(snap)) {}
    QVariantMap layoutSnapshot() const override { return snap_; }
    void loadLayoutSnapshot(const QVariantMap& snapshot) override
    {
        checkPlaced(snapshot);
        snap_ = snapshot;
    }
    bool isADragTabWindow() const override { return true; }
    void removeAllControllersAndClose() override { closed = true; }
    bool closed = false;

private:
    QVariantMap snap_;
};

class Host : public WindowLayoutHost {
public:
    Host()
    {
        for (const QRectF& r : {QRectF(20, 10, 400, 300), QRectF(500, 40, 240, 600), QRectF(-900, 200, 300, 15)})
            windows_.push_back(std::make_unique<Window>(WindowLayout::createSnapshot(r, r.height() < 20, QSizeF(300, 200))));
    }
    QList<WindowLayoutWindow*> liveWindows() const override
    {
        QList<WindowLayoutWindow*> out;
        for (const auto& w : windows_)
            if (!w->closed)
                out.append(w.get());
        return out;
    }
    WindowLayoutScreens screens() const override { return ::screens(); }
    WindowLayoutWindow* createWindowWithSnapshot(const QVariantMap& snapshot) override
    {
        checkPlaced(snapshot);
        fuzz::check(windows_.size() < 3 + WindowLayout::kMaxLayoutWindows);
        windows_.push_back(std::make_unique<Window>(snapshot));
        return windows_.back().get();
    }

private:
    std::vector<std::unique_ptr<Window>> windows_;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    PLError error;
    const QVariant stored = PLPropertyList::read(fuzz::bytes(data, size), &error);
    if (!stored.isValid())
        return 0;
    Host host;
    WindowLayoutMatching::loadAllWindowSnapArray(host, stored);
    // A single stored snapshot, as a window's own defaults keep it.
    if (const auto snap = WindowLayout::repairSnapshot(stored, screens(), false)) {
        const QRectF tl = WindowLayout::getTLWindowFrameFromSnapDict(*snap, screens());
        if (tl.width() >= 1 && tl.height() >= 1)
            checkPlaced(*snap);
        (void)WindowLayout::loadSteps(*snap, true, screens());
        (void)WindowLayoutMatching::findViewMatchingSnapshot(host, *snap);
    }
    return 0;
}
