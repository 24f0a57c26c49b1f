#pragma once
// What the audio tap elements share (AudioElement: waveforms, AudioFFTElement: spectra): the
// reader lists the taps of one audio type, grouped in submenus, and a new element follows the
// system input's tap of that type when there is one, else the first such tap, else nothing until
// the user chooses. See TapElement.
//
// Threads: as TapElement.
#include "ui/builder/models/TapElement.h"

class AudioTapElement : public TapElement {
public:
    qint64 tapTypeMask() const { return mask_; }

protected:
    // `tapNameFormat` makes a device's tap name of the type from the device name (%1).
    AudioTapElement(const QRectF& frame, qint64 mask, const QString& tapNameFormat);
    void generalInit() override;
    void configureReceiver() override;

private:
    const qint64 mask_;
    const QString tapNameFormat_;
};
