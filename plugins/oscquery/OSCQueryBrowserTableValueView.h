#pragma once
// The browser outline's cell of one remote value: an editor for the value and, disabled beside
// it, its bounds. An edit is stored into the mirrored value list first and then the node's whole
// message (every value, in TYPE order) goes to the remote server, so the mirror holds the edit
// before any echo returns.
// Main thread only; valLock_ guards the held server, reference and value list, which the edit
// callback reads.
#include "control/input/M5OSCNodeValue.h"
#include "control/input/M5OSCNodeValueRef.h"
#include "platform/osc/OSCMessage.h"

#include <QWidget>

#include <memory>
#include <mutex>

class M5OSCQueryServer;
class OSCValueView;
class QHBoxLayout;
class QVBoxLayout;

class OSCQueryBrowserTableValueView : public QWidget {
    Q_OBJECT

public:
    explicit OSCQueryBrowserTableValueView(QWidget* parent = nullptr);

    // Nothing without a reference or a value list. The server may be none (edits then send nothing).
    virtual void refreshWithValueRef(const M5OSCNodeValueRef::Ptr& valRef, const M5OSCNodeValue::Ptr& value,
                                     const std::shared_ptr<M5OSCQueryServer>& server);

    std::shared_ptr<M5OSCQueryServer> server() const;   // none once the server is gone
    M5OSCNodeValueRef::Ptr valRef() const;
    M5OSCNodeValue::Ptr val() const;

    OSCValueView* valueView() const { return valueView_; }
    OSCValueView* minView() const { return minView_; }
    OSCValueView* maxView() const { return maxView_; }

    // The edit callback's work: the message handed to the server, or none when the cell, its
    // server, reference or value list is gone or the list makes no message.
    OSCMessage::Ptr _sendEdit(const OSCValue::Ptr& value);

protected:
    QVBoxLayout* column_ = nullptr;   // subclasses put rows above the editors

private:
    mutable std::mutex valLock_;   // the three below
    std::weak_ptr<M5OSCQueryServer> server_;
    M5OSCNodeValueRef::Ptr valRef_;
    M5OSCNodeValue::Ptr val_;

    OSCValueView* valueView_ = nullptr;
    OSCValueView* minView_ = nullptr;
    OSCValueView* maxView_ = nullptr;
};
