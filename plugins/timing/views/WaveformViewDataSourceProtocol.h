#pragma once
// What the owner of a curve view (PLWaveformGLView, PLWaveformView) supplies: the curves shown,
// the grid, the current time, the label, and the adding of a dropped curve. The view holds its
// data source weakly (the editor) or as a plain non-owning pointer that the owner clears before
// it goes (the display view); every call comes from the thread that draws or acts (the editor's
// sprite draw thread for the drawing questions, main for the rest), so answers must be cheap and
// thread-safe.
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class PLWaveform;
class QWidget;

class WaveformViewDataSourceProtocol {
public:
    virtual ~WaveformViewDataSourceProtocol() = default;

    // The curves shown, in order: the order of the level bars and of drawing.
    virtual QList<std::shared_ptr<PLWaveform>> waveformsForView(QWidget* view) = 0;
    // Grid counts; a value below 2 counts as 1.
    virtual int numberOfDivisionsForView(QWidget* view) = 0;
    virtual int numberOfSubdivisionsForView(QWidget* view) = 0;
    virtual int numberOfRowsForView(QWidget* view) = 0;
    // The current normalized time; negative shows no time.
    virtual double timeForWaveform(QWidget* view) = 0;
    // A curve snapshot dropped on the view (main thread).
    virtual void addWaveformFromSnapshot(const QVariantMap& snapshot) { (void)snapshot; }
    // The label text; a null string hides the label.
    virtual QString labelString() { return QString(); }
};
