#pragma once
// One setting of a sender changed from an inspector control: the sender's getter and setter make
// the undo step, named as the control's action. Nothing without a sender.
// Main thread.
#include "control/routing/panels/CellInspSupport.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace SenderInspEdit {

template <class Sender, class Value>
void edit(const char* name, const std::shared_ptr<Sender>& s, Value (Sender::*get)() const, void (Sender::*set)(Value), Value v)
{
    if (!s)
        return;
    CellInsp::editWithUndo<Sender, Value>(QString::fromLatin1(name), {s}, [get](Sender& x) { return (x.*get)(); },
                                          [set](Sender& x, const Value& value) { (x.*set)(value); }, v);
}

// One end of the sender's integer range, once the typed text has been read as a number.
template <class Sender>
void editIntRange(const char* name, const std::shared_ptr<Sender>& s, bool high, std::optional<std::int32_t> v)
{
    if (!v)
        return;
    if (high)
        edit<Sender, std::int32_t>(name, s, &Sender::highIntVal, &Sender::setHighIntVal, *v);
    else
        edit<Sender, std::int32_t>(name, s, &Sender::lowIntVal, &Sender::setLowIntVal, *v);
}
} // namespace SenderInspEdit
