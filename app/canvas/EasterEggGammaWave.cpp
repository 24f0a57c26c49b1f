/*
 * Mixes a moving wave into the display's saved gamma tables and puts those tables back when it
 * ends. A startTime_ of zero or more opens the path: update() turns the clock into elapsed
 * seconds, leaves them in pendingSeconds_ and posts wake_. The writer thread takes them from
 * there, blends in computeWave() and hands the result to the display. Restore and wave writes both
 * hold propLock_, so no wave can land after the restore.
 */
#include "app/canvas/EasterEggGammaWave.h"

#include "platform/display/PLGammaDisplay.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numbers>
#include <pthread.h>

EasterEggGammaWave::EasterEggGammaWave(DisplayFactory openDisplay, PLSecondsClock clock)
    : openDisplay_(openDisplay ? std::move(openDisplay) : DisplayFactory(&PLGammaDisplay::openMainDisplay)),
      clock_(clock ? std::move(clock) : PLSecondsClock(&PLHostTimeSecondsNow)),
      gammaOldR_(maxGammaCount), gammaOldG_(maxGammaCount), gammaOldB_(maxGammaCount),
      gammaNewR_(maxGammaCount), gammaNewG_(maxGammaCount), gammaNewB_(maxGammaCount)
{
    sem_init(&wake_, 0, 0);
}

EasterEggGammaWave::~EasterEggGammaWave()
{
    disable();
    if (writer_.joinable()) {
        // The flag goes up before the post: the writer looks at it only after a wake, so the other
        // order could let it go back to sleep and leave join() waiting forever.
        stopWriter_.store(true);
        sem_post(&wake_);
        writer_.join();
    }
    sem_destroy(&wake_);
}

void EasterEggGammaWave::enable()
{
    const char* where = "-[EasterEggGammaWave enable]";
    std::lock_guard g(propLock_);
    if (isOn())
        return;
    QString error;
    std::unique_ptr<PLGammaDisplay> display = openDisplay_(&error);
    if (!display) {
        PLLog("\t\terr: displayID nil, %s", where);
        PLLog("\t\t%s", qPrintable(error));
        return;
    }
    const uint32_t n = display->gammaSize();
    // Checked before the read because each kept table has room for exactly maxGammaCount floats:
    // 4096 entries pass, 4097 do not.
    if (n == 0 || n > maxGammaCount) {
        PLLog("\t\terr: gamma table size %u is not 1...%u, %s", n, maxGammaCount, where);
        return;
    }
    if (!display->readGamma(gammaOldR_.data(), gammaOldG_.data(), gammaOldB_.data())) {
        PLLog("\t\terr: %dd at CGGetDisplayTransferByTable() in %s", -1, where);
        return;
    }
    startWriter();
    display_ = std::move(display);
    gammaCount_.store(n);
    lastChangeTime_.store(-1.0);
    // Set last, since update() acts as soon as this is not negative; by then the tables and the
    // cleared throttle are in place.
    startTime_.store(clock_());
}

void EasterEggGammaWave::disable()
{
    std::lock_guard g(propLock_);
    startTime_.store(-1.0);
    lastChangeTime_.store(-1.0);
    if (!display_)
        return;
    // The tables the display had when the effect went on, whatever wrote to it since.
    if (!display_->writeGamma(gammaOldR_.data(), gammaOldG_.data(), gammaOldB_.data()))
        PLLog("\t\terr: the display refused its own gamma tables back, %s", "-[EasterEggGammaWave disable]");
    display_.reset();
    gammaCount_.store(0);
}

void EasterEggGammaWave::toggle()
{
    std::lock_guard g(propLock_);
    if (isOn())
        disable();
    else
        enable();
}

void EasterEggGammaWave::update()
{
    const double start = startTime_.load();
    if (start < 0.0)
        return;
    const double now = clock_();
    double last = lastChangeTime_.load();
    // A negative last means no write yet, so the first update passes at once. After a write asked
    // at 100.500, 100.537 is turned away and 100.550 passes.
    if (last >= 0.0 && now - last < kWriteInterval)
        return;
    // Two rendering threads at once (a display link and a render thread) ask for one write.
    if (!lastChangeTime_.compare_exchange_strong(last, now))
        return;
    pendingSeconds_.store(std::max(0.0, now - start));
    sem_post(&wake_);
}

void EasterEggGammaWave::computeWave(const float* oldR, const float* oldG, const float* oldB, float* newR,
                                     float* newG, float* newB, uint32_t n, double seconds)
{
    const double b = seconds < kFadeIn ? seconds / kFadeIn : 1.0;
    for (uint32_t i = 0; i < n; ++i) {
        // The angle makes one full turn along the table and advances one radian per second. Adding
        // 1 and halving brings each sine or cosine into 0 to 1. At 0.5 seconds b is 0.25, so an
        // old value of 0.8 under a wave of 0.4 gives 0.7.
        const double angle = 2.0 * std::numbers::pi * double(i) / double(n) + seconds;
        newR[i] = float(oldR[i] * (1.0 - b) + (std::cos(angle) + 1.0) / 2.0 * b);
        newG[i] = float(oldG[i] * (1.0 - b) + (std::sin(1.15 * angle) + 1.0) / 2.0 * b);
        newB[i] = float(oldB[i] * (1.0 - b) + (std::sin(0.76 * angle) + 1.0) / 2.0 * b);
    }
}

void EasterEggGammaWave::startWriter()
{
    if (writer_.joinable())
        return;
    writer_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "PLGammaWave");
        writerLoop();
    });
}

void EasterEggGammaWave::writerLoop()
{
    for (;;) {
        while (sem_wait(&wake_) != 0 && errno == EINTR) {
        }
        // Wakes that piled up while a write ran ask for one write of the newest time.
        while (sem_trywait(&wake_) == 0) {
        }
        if (stopWriter_.load())
            return;
        // Held across the check and the write, so disable() either waits for this write and then
        // restores, or goes first and writeWave() finds the effect off.
        std::lock_guard g(propLock_);
        writeWave();
    }
}

void EasterEggGammaWave::writeWave()
{
    // Switched off since the wake: disable has written the kept tables back.
    if (!isOn() || !display_)
        return;
    const uint32_t n = gammaCount_.load();
    computeWave(gammaOldR_.data(), gammaOldG_.data(), gammaOldB_.data(), gammaNewR_.data(), gammaNewG_.data(),
                gammaNewB_.data(), n, pendingSeconds_.load());
    display_->writeGamma(gammaNewR_.data(), gammaNewG_.data(), gammaNewB_.data());
}
