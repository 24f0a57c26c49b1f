#pragma once
// A real holder (player, FFmpeg backend, track mixer and sources) on a host clock the test moves
// by hand, shared by the transport and the backend, so nothing depends on the machine's speed.
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "media/playback/holder/PLMoviePlayerHolder.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

namespace movietest {

struct ManualHost {
    std::atomic<uint64_t> ticks{uint64_t(500) * 1000000000};
    double seconds() const { return double(ticks.load()) * 1e-9; }
    void setSeconds(double s) { ticks.store(uint64_t(std::llround(s * 1e9))); }
};

// `host` outlives the holder.
inline std::shared_ptr<PLMoviePlayerHolder> holderOnManualHost(ManualHost& host)
{
    PLMoviePlayerHolder::Settings settings;
    settings.player.hostTicks = [&host] { return host.ticks.load(); };
    PLMoviePlayerBackendClasses classes;
    classes.fallback = {QStringLiteral("PLAVFPlayerBackend"), {}, [&host] {
                            PLAVFPlayerBackend::Settings s;
                            s.hostSeconds = [&host] { return host.seconds(); };
                            return std::make_shared<PLAVFPlayerBackend>(s);
                        }};
    settings.player.backendClasses = classes;
    return PLMoviePlayerHolder::create(settings);
}

} // namespace movietest
