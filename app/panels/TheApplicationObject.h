#pragma once
// The Qt application object main() makes: it runs TheApplication's class set-up, applies the
// input rules (AppEventFilter) to every event before it is delivered, and shows the about panel.
// Main thread only.
#include <QApplication>

class TheApplicationObject : public QApplication {
    Q_OBJECT
public:
    TheApplicationObject(int& argc, char** argv);
    ~TheApplicationObject() override;

    // The about panel; with Alt held it shows the about image as its icon.
    void orderFrontStandardAboutPanel();

protected:
    bool notify(QObject* receiver, QEvent* event) override;
};
