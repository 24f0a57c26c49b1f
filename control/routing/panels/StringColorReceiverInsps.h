#pragma once
// The shared inspectors of string receivers ("String Data Receiver") and colour receivers
// ("Color Data Receiver"): twins that show and edit only the first inspected receiver (no mixed
// states): its source, OSC learning, the node picker, enable, list item and echo.
// Threads: as the base.
#include "control/routing/panels/PLNodeReceiverInsp.h"

class FirstReceiverInspector : public PLNodeReceiverInspector {
public:
    bool refresh() override;
    void setUIItemDescription(const QString& description) override;

protected:
    FirstReceiverInspector(const QString& className, const QString& title);
    QWidget* makePanel() override;
};

class StringNodeReceiverInspector : public FirstReceiverInspector {
public:
    static constexpr const char* kClassName = "StringNodeReceiverInspector";
    StringNodeReceiverInspector();
};

class ColorNodeReceiverInspector : public FirstReceiverInspector {
public:
    static constexpr const char* kClassName = "ColorNodeReceiverInspector";
    ColorNodeReceiverInspector();
};
