#pragma once
// What the spectrum view (AAFFTGLView) reads of its plugin and tells it, so that the view needs
// nothing of the analysis engine itself. The plugin implements it over its engine.
// Threads: the copies and resets are asked on the sprite draw thread and must not wait on the
// analysis loop (they read the engine's hand-off); the edits come from the main thread.
#include <QList>
#include <QPointF>
#include <QString>

class AAFFTViewSource {
public:
    struct Filter {
        QString name;
        double frequency = 1000;   // Hz
        double width = 1;          // octaves
        double peak = 0;           // 0..1, the filter's current smoothed peak
        double displayPeak = 0;    // its peak-hold value
    };
    // The latest analysed block as the view shows it.
    struct Frame {
        bool hasResults = false;          // FFT results exist (else no peak, Nyquist 22050)
        double sampleRate = 48000;
        double peakFrequency = 0;         // Hz
        QList<QPointF> displayPoints;     // x band frequency (Hz), y level 0..1; at most 128
        double audioLevel = 0;
    };

    virtual ~AAFFTViewSource() = default;

    // ---- sprite draw thread
    virtual QList<Filter> viewFilters() const = 0;
    virtual Frame viewFrame() const = 0;
    // The display levels fall back to the current ones (peak hold per frame).
    virtual void resetDisplayValues() = 0;
    virtual void resetDisplayPeak(int filterIndex) = 0;

    // ---- main thread
    virtual void setFilterFrequencyAndWidth(int filterIndex, double frequency, double width) = 0;
    // A handle was clicked (index) or the background deselected (-1).
    virtual void viewSelectedFilter(int filterIndex) = 0;
};
