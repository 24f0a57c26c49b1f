/*
 * Answers the slider view's questions from plain public fields, so a test sets a state directly
 * and reads back what a call left behind. Values and bounds still pass through the FakeSlider
 * calls, with a record kept beside them. The optional records stay empty until their setter runs,
 * which tells "not called" from "called with false".
 */
#pragma once
// A stand-in slider with the states the slider view reads (marks, locks, soft takeover, badges) and
// a record of what the view asked of it.
#include "tests/FakeItems.h"

#include <optional>

class SliderTestItem : public FakeSlider {
public:
    bool enabled() const override { return enabled_; }
    void setEnabled(bool e) override { enabled_ = e; }
    bool lockUIFlag() const override { return lockUI; }
    bool canActAsDSDragSource() const override { return dsSource; }
    bool marksLocked() const override { return marksLocked_; }
    QList<double> markRangedValues() const override { return marks; }
    // The index counts in the order before the call and must be in range. Writing 0.9 at index 0
    // of {0.2, 0.4} leaves {0.4, 0.9}: the moved mark is now at index 1.
    void setMarkRangedValueAt(int index, double ranged) override
    {
        marks[index] = ranged;
        std::sort(marks.begin(), marks.end());
        ++markMoves;
    }
    void setLastReceivedMouseValue(double v, bool skipSmoothing) override
    {
        mouseValue = v;
        lastSkipSmoothing = skipSmoothing;
        setDoubleValue(v, true);
    }
    bool softTakeoverFlag() const override { return softTakeover; }
    void setSoftTakeoverFlag(bool armed) override { softTakeover = armed; }
    bool softTakeoverModeOn() const override { return takeoverMode; }
    bool hasEnabledReceiver() const override { return enabledReceiver; }
    bool hasAtLeastOneEnabledNumFX() const override { return numFX; }
    QImage badgeImage(char letter) const override { return letter == 'N' ? badge : QImage(); }
    QImage lockIconImage(bool) const override { return lockIcon; }
    void setMinEnv(double v, bool o) override
    {
        FakeSlider::setMinEnv(v, o);
        minEnvOutput = o;
    }
    void setMaxEnv(double v, bool o) override
    {
        FakeSlider::setMaxEnv(v, o);
        maxEnvOutput = o;
    }

    // Marks start locked, so a test that drags one clears marksLocked_ first.
    bool enabled_ = true, lockUI = false, dsSource = false, marksLocked_ = true, takeoverMode = false;
    bool enabledReceiver = false, softTakeover = false, numFX = false, lastSkipSmoothing = false;
    std::optional<bool> minEnvOutput, maxEnvOutput;
    std::optional<double> mouseValue;
    QList<double> marks;   // ranged values
    int markMoves = 0;
    QImage badge, lockIcon;
};
