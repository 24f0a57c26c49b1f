#pragma once
// What a spectrum element captures from: one audio input device, folded to mono into a ring
// buffer, with a 16-band bank that answers the levels of the newest 512-frame block. The audio
// side makes it (ElementServiceSeams::startAudioBandLevelsSource) and keeps it registered with the
// device until stop().
// Threads: any; audioSpectrum from one reader thread at a time.
#include <QList>
#include <QString>

#include <optional>

class PLAudioBandLevelsSource {
public:
    virtual ~PLAudioBandLevelsSource() = default;
    // The captured device's name, as its menu item is titled.
    virtual QString deviceName() const = 0;
    // The 16 band levels (0 … 1) of the newest complete 512-frame block (older ones are dropped),
    // or none when fewer than 512 frames wait.
    virtual std::optional<QList<float>> audioSpectrum() = 0;
    // Ten times the largest |sample| of the block audioSpectrum analysed last; 0 before one.
    virtual float peakValue() const = 0;
    // Unregisters from the device; nothing arrives afterwards.
    virtual void stop() = 0;
};
