#pragma once
// What the slider, button and preset inspectors share: the echo switch over a list of receivers
// (on, off or mixed), and a check box that shows a mixed state but is only ever switched on or
// off by a click. Main thread only.
#include "control/routing/PLNodeReceiver.h"
#include "ui/controls/views/PLNSButton.h"

#include <QList>

#include <memory>

namespace ItemInsp {

// 1 when every receiver echoes, 0 when none does, -1 when they differ or there are none.
template <class Receivers>
int commonEchoState(const Receivers& receivers)
{
    int state = -2;
    for (const auto& r : receivers) {
        if (!r)
            continue;
        const int mine = r->echoEnabled() ? 1 : 0;
        if (state == -2)
            state = mine;
        else if (state != mine)
            return -1;
    }
    return state == -2 ? -1 : state;
}

// Every receiver echoes (or not); those switched on from off send their last echo again.
template <class Receivers>
void setEchoOfAll(const Receivers& receivers, bool on)
{
    for (const auto& r : receivers) {
        if (!r)
            continue;
        const bool wasOn = r->echoEnabled();
        r->setEchoEnabled(on);
        if (on && !wasOn)
            r->resendLastEchoMsg();
    }
}

} // namespace ItemInsp

// A click on the mixed state (or off) switches it on; a click on on switches it off.
class MixedStateButton : public PLNSButton {
public:
    explicit MixedStateButton(const QString& title, QWidget* parent = nullptr) : PLNSButton(title, parent) { setTristate(true); }
    // 1 on, 0 off, -1 mixed.
    int intValue() const { return checkState() == Qt::Checked ? 1 : checkState() == Qt::Unchecked ? 0 : -1; }
    void setIntValue(int value) { setCheckState(value == 1 ? Qt::Checked : value == 0 ? Qt::Unchecked : Qt::PartiallyChecked); }

protected:
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};
