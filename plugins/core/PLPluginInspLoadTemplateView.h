#pragma once
// A small view the options inspectors of the plugin kinds embed: a pop-up of the templates of
// one plugin class (then the other kinds' templates); choosing one applies it to the plugin the
// plugin inspector shows. The pop-up is rebuilt when the class changes and, throttled, when the
// templates change.
//
// Threads: main only (a rebuild asked from another thread is queued to main).
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/PLPopUpButton.h"


class PLPluginInspectorLoadTemplateView : public QWidget {
public:
    explicit PLPluginInspectorLoadTemplateView(QWidget* parent = nullptr);
    ~PLPluginInspectorLoadTemplateView() override;

    QString className() const { return className_; }
    // A change (null and empty differ from a name) rebuilds the pop-up at once.
    void setClassName(const QString& className);
    PLPopUpButton* templatePUB() const { return templatePUB_.data(); }
    void setTemplatePUB(PLPopUpButton* button);

    void populatePUB();
    void templatePUBUsed();
    // How many times the pop-up was rebuilt (tests).
    int populateCount() const { return populateCount_; }

private:
    void generalInit();

    QString className_;
    QPointer<PLPopUpButton> templatePUB_;
    PLObserverToken templatesObserver_;
    int populateCount_ = 0;
};
