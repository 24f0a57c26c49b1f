#pragma once
// A hidden effect: three slow waves run through the main display's gamma tables, fading in over
// two seconds, until it is switched off and the tables the display had are written back.
// The canvas owns one and its upkeep calls update() after every pass.
//
// Threads: enable, disable and toggle come from the main thread and run under propLock_
// (recursive: toggle calls the other two under it). update() runs on the rendering thread and
// takes no lock, allocates nothing and logs nothing: it only decides, by the throttle, whether a
// write is due, stores the wave's time and wakes the writer. The writer thread ("PLGammaWave",
// made by the first enable, joined by the destructor) computes the tables and writes them under
// propLock_, so the display is only ever used by one thread at a time, and never writes once
// disable has returned. The tables are made once, at the largest size a display may report.
#include "platform/basics/PLTime.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <thread>
#include <vector>

class PLGammaDisplay;

class EasterEggGammaWave {
public:
    using DisplayFactory = std::function<std::unique_ptr<PLGammaDisplay>(QString* error)>;

    static constexpr uint32_t maxGammaCount = 4096;   // entries per table, at most
    static constexpr double kWriteInterval = 0.0375;  // seconds between two writes, at least
    static constexpr double kFadeIn = 2.0;            // seconds

    // The main display of $DISPLAY and the host clock, unless given (tests).
    explicit EasterEggGammaWave(DisplayFactory openDisplay = {}, PLSecondsClock clock = {});
    // Switches off (the saved tables go back) and stops the writer. Main thread.
    ~EasterEggGammaWave();
    EasterEggGammaWave(const EasterEggGammaWave&) = delete;
    EasterEggGammaWave& operator=(const EasterEggGammaWave&) = delete;

    // Main thread. enable reads the display's tables and keeps them; without a display, or with
    // no usable table size, it logs and the effect stays off. disable writes the kept tables back.
    void enable();
    void disable();
    void toggle();
    bool isOn() const { return startTime_.load() >= 0.0; }
    // Entries per table of the display in use; 0 while off. Any thread.
    uint32_t gammaCount() const { return gammaCount_.load(); }

    // Rendering thread, after each canvas pass: lock-free, see above.
    void update();

    // The tables at `seconds` after switching on, from the kept ones (n entries each).
    static void computeWave(const float* oldR, const float* oldG, const float* oldB, float* newR, float* newG,
                            float* newB, uint32_t n, double seconds);

private:
    void startWriter();
    void writerLoop();
    void writeWave();   // under propLock_

    DisplayFactory openDisplay_;
    PLSecondsClock clock_;

    std::recursive_mutex propLock_;              // everything below but the atomics
    std::unique_ptr<PLGammaDisplay> display_;    // while on
    std::vector<float> gammaOldR_, gammaOldG_, gammaOldB_;
    std::vector<float> gammaNewR_, gammaNewG_, gammaNewB_;

    // Read by update() without a lock.
    std::atomic<double> startTime_{-1.0};        // clock seconds when switched on; < 0 while off
    std::atomic<double> lastChangeTime_{-1.0};   // clock seconds of the last write asked; < 0: none yet
    std::atomic<double> pendingSeconds_{0.0};    // the wave's time for the writer
    std::atomic<uint32_t> gammaCount_{0};

    sem_t wake_;
    std::atomic<bool> stopWriter_{false};
    std::thread writer_;                         // main thread only starts and joins it
};
