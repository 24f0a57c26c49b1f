#pragma once
// What the two colour elements (ColorElementRGB, ColorElementHSV) tell their delegate: every change
// of their colour, with the element as the only argument, and whether a receiver of their hosted
// colour item may follow an address. Called on the thread that changed the colour, with no
// element lock held.
#include "ui/builder/models/ElementBox.h"

#include <QString>

class PLNodeReceiver;

class ColorElementDelegate : public ElementBoxDelegate {
public:
    virtual void colorElementUsed(ElementBox* element) = 0;
    virtual bool isReceiverPathSafeForColorElement(PLNodeReceiver* receiver, const QString& path, ElementBox* element)
    {
        (void)receiver;
        (void)path;
        (void)element;
        return true;
    }
};
