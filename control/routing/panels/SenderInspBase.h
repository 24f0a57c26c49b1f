#pragma once
// What the three sender inspectors share: a tab view whose pages are the sender types (the page
// follows senderType, choosing a page sets it, pages the owner cannot send are disabled), the
// refresh that shows the first inspected sender, typed numbers read as pure arithmetic (no NaN or
// infinities, integers within range: an unreadable entry changes nothing and the field shows the
// stored value again), and the pane the senders reach the inspector through.
// Main thread, except setNeedsRefresh (any thread).
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObject.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class MIDIOSCDMXSender;
class SenderPaneProtocol;

class SenderInspectorBase : public InspectorObject {
public:
    ~SenderInspectorBase() override;

    // What the senders call (forwarded to this inspector while it lives).
    std::shared_ptr<SenderPaneProtocol> pane();
    bool refresh() override;
    void setUIItemDescription(const QString& description) override;
    void tabViewUsed(int page);
    PLNSTabView* tabView() const { return tabView_; }
    void awakeFromNib();

    // A typed integer: pure arithmetic, finite and within 32 bits (rounded); none otherwise.
    static std::optional<std::int32_t> intForText(const QString& text);

protected:
    SenderInspectorBase(const QString& name, QList<std::int32_t> pageTypes);
    std::shared_ptr<MIDIOSCDMXSender> firstSender() const;
    // The pane's controls, built once.
    virtual void _buildPane(QWidget* view) = 0;
    // The kind's part of refresh, with exactly the shown sender.
    virtual void _refreshPane(const std::shared_ptr<MIDIOSCDMXSender>& sender) = 0;
    virtual bool _refreshNeedsOneSender() const { return false; }
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;
    // The page of the type (-1: none) and the enable mask of the owner's types.
    void _showPageAndMask(std::int32_t type, std::int32_t mask);
    // A number typed into a field: logs and refreshes when unreadable.
    std::optional<std::int32_t> _typedInt(PLNSTextField* field);
    std::optional<std::int32_t> _typedInt(const QString& text);
    std::optional<double> _typedDouble(PLNSTextField* field);

    std::weak_ptr<InspectorObject> weakSelf();
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
    QPointer<PLNSTabView> tabView_;

    // Runs fn with this inspector while it lives, on the control's signal.
    template <class Self, class Fn>
    auto guarded(Fn fn)
    {
        std::weak_ptr<void> life = life_;
        Self* self = static_cast<Self*>(this);
        return [life, self, fn](auto&&...) {
            if (!life.expired() && !self->deleted())
                fn(*self);
        };
    }

private:
    QList<std::int32_t> pageTypes_;
    bool refreshing_ = false;   // the tab view's own moves while refreshing are no choice
    std::shared_ptr<SenderPaneProtocol> pane_;
};
