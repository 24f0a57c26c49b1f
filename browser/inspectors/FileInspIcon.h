#pragma once
// A file's icon rendered from the file inspector's private controllers: one frame of the loaded
// file through the FX chain, cropped to the composition rectangle, drawn over black at kLongSide
// points on its longer side. The render runs on a thread of its own, one at a time.
//
// Threads: start and wait on main (wait also on teardown, from the icon thread itself); render on
// the icon thread, under the inspector's lock, waiting for the GPU. threadLock_ is a leaf.
#include <QImage>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CompositeeController;
class LayerFXController;
class LayerSrcController;

class FileInspIcon {
public:
    static constexpr int kLongSide = 512;

    ~FileInspIcon() { wait(); }

    // Null (logged) when no frame or picture came out.
    static QImage render(LayerSrcController& source, LayerFXController& fx, const CompositeeController& composition);
    // Runs job on a thread of its own, after the previous one ended.
    void start(std::function<void()> job);
    // Joins the running thread; from that thread itself it is let go instead.
    void wait();

private:
    std::mutex threadLock_;
    std::shared_ptr<std::thread> thread_;
};
