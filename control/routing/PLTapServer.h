#pragma once
// A tap published to other programs over PipeWire, as a "Video/Source" node named after the tap.
// A thread of its own looks at the tap about 60 times a second and reads each new frame back from
// the GPU there (never on the render thread, which only swaps the tap's frame), then hands it to
// the producer, which sends it without waiting or drops it; a frame that stays is sent again ten
// times a second. A renamed tap's node is made again
// under the new name. Made and stopped by the tap (setEnableSyphon); any thread.
#include <memory>
#include <thread>

class PLPipeWire;
class PLTapSend;

class PLTapServer {
public:
    PLTapServer(const std::shared_ptr<PLTapSend>& tap, std::shared_ptr<PLPipeWire> connection);
    // Stops and waits for the thread; on the thread itself (its tap's last owner let go there)
    // the thread ends by itself after its look.
    ~PLTapServer();
    PLTapServer(const PLTapServer&) = delete;
    PLTapServer& operator=(const PLTapServer&) = delete;
    int framesSent() const;

    struct Shared;

private:
    static void run(const std::shared_ptr<Shared>& shared);
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
