#pragma once
// Plain views that keep their layer backing whatever they are asked: one always has it, the other
// never. Layer backing here means a native window of its own (Qt::WA_NativeWindow). Main thread.
#include <QWidget>

class LayerBackedAlwaysView : public QWidget {
public:
    explicit LayerBackedAlwaysView(QWidget* parent = nullptr);
    bool wantsLayer() const { return wantsLayer_; }
    void setWantsLayer(bool wants);   // always YES

private:
    bool wantsLayer_ = false;
};

class LayerBackedNeverView : public QWidget {
public:
    explicit LayerBackedNeverView(QWidget* parent = nullptr);
    bool wantsLayer() const { return false; }
    void setWantsLayer(bool wants);   // always NO
};
