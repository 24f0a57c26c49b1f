#pragma once
// The base of the receiver kinds' shared inspectors (bool, float, string, colour): the echo check
// box and destination pop-up they all show, with the menus of MIDI destinations and OSC outputs
// (each headed by "<Not Selected>", rebuilt when the MIDI set-up or the OSC outputs change), the
// link by which the receivers reach their kind's pane (NodeReceiverPaneProtocol), and the merge of
// the inspected receivers' settings into one shown value or a mixed state.
// Every edit of the panes is one undo step over all the receivers it changed.
//
// Threads: inspect, uninspect and setNeedsRefresh from any thread; the menu builders on the thread
// that posts the MIDI or OSC notification (they only replace a list under menuLock_, a leaf, and
// mark the pane); the rest on main.
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/workspace/InspObject.h"

#include <QCheckBox>

#include <QPointer>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

class PLNodeReceiver;
class QObject;

class PLNodeReceiverInspector : public InspectorObject {
public:
    static const QString kNotSelected;   // "<Not Selected>"

    PLNodeReceiverInspector(const QString& className, const QString& title);
    ~PLNodeReceiverInspector() override;

    QString className() const override { return className_; }
    // What the receivers of the kind call (RoutingSeams::receiverInspectorInstance answers it).
    std::shared_ptr<NodeReceiverPaneProtocol> paneLink();

    void setUIItemDescription(const QString& description) override;
    QWidget* inspectorView() const override;
    void prepareToBeDeleted() override;

    // The bool pane's input level, from the receiving thread; nothing in the others.
    virtual void updateLevelViewImmediately(double value) { (void)value; }

    // ---- echo
    // From the echo check box (a mixed box turns on first) or the destination pop-up (the chosen
    // title becomes every receiver's echo output, and echo is turned on).
    void echoItemUsed(QObject* sender);
    // Builds the menu again from the managers; the pop-up loads it at the next refresh.
    void midiSetupChangedNotification();
    void oscOutputsChangedNotification();
    QStringList echoMIDIDestMenu() const;
    QStringList echoOSCDestMenu() const;
    qint64 echoDestPUBContents() const { return echoDestPUBContents_.load(); }
    QCheckBox* echoToggle() const { return echoToggle_; }
    PLPopUpButton* echoDestPUB() const { return echoDestPUB_; }

    // ---- the source controls every pane shows
    // The typed address for the receivers; then focus leaves the field.
    void selectedItemNameUsed();
    // Learning by the detect-kind pop-up's item (a pane without the pop-up learns OSC).
    void detectButtonUsed();
    // From the node picker: an address is taken and enables; none disables and sets
    // "/<No Src Chosen>".
    void oscNodeChosen(const QString& address);
    void enableToggleUsed();
    void listItemIndexUsed();
    PLNSTextField* selectedItemName() const { return selectedItemName_; }
    PLButton* detectButton() const { return detectButton_; }
    PLPopUpButton* detectKindButton() const { return detectKindButton_; }
    PLButton* dataSourcesPUB() const { return dataSourcesPUB_; }
    QCheckBox* enableToggle() const { return enableToggle_; }
    PLNSTextField* listItemField() const { return listItemField_; }

    // The list item index of a receiver of one of the four kinds (0 for another).
    static std::int32_t listItemIndexOf(PLNodeReceiver& receiver);

    // The inspected receivers of the kind, in order.
    template <class Kind>
    std::vector<std::shared_ptr<Kind>> inspectedReceivers() const
    {
        std::vector<std::shared_ptr<Kind>> out;
        for (const auto& o : inspectedObjects())
            if (auto r = std::dynamic_pointer_cast<Kind>(o))
                out.push_back(std::move(r));
        return out;
    }

    // One setting over several receivers: the first gives the value, a differing later one makes
    // it mixed for good.
    template <class Value>
    struct Merged {
        Value value{};   // the common value; meaningless unless common()
        bool mixed = false;
        bool any = false;
        void add(const Value& v)
        {
            if (!any) {
                value = v;
                any = true;
            } else if (!mixed && !(value == v)) {
                mixed = true;
            }
        }
        bool common() const { return any && !mixed; }
    };

    // A check box's state: 1 on, 0 off, -1 mixed.
    static void showCheckState(QCheckBox* box, int state);
    template <class T>
    static int checkState(const Merged<T>& merged)
    {
        return merged.common() ? (merged.value ? 1 : 0) : -1;
    }
    // The box after a click: a box that showed the mixed state is on.
    static bool checkedAfterClick(QCheckBox* box);

protected:
    // The kind's controls; the base adds the echo controls under them.
    virtual QWidget* makePanel() = 0;
    // Builds both menus when neither exists yet.
    void ensureEchoMenus();
    // Shows the echo controls for the receivers: hidden unless all are echo capable and allow
    // echo; the pop-up enabled only for one common source kind (MIDI or OSC), whose menu it loads
    // when another one is in it; the box shows the echo state and the pop-up the common output.
    void refreshEchoControls(const std::vector<std::shared_ptr<PLNodeReceiver>>& receivers);
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;
    // The echo controls, made by inspectorView under the kind's panel.
    QWidget* makeEchoControls(QWidget* parent);
    // The source controls (field, learn, detect kind when `withKind`, node picker, enable box, and
    // the list item field when `withListItem`) as rows of a form in `parent`.
    QWidget* makeSourceControls(QWidget* parent, bool withKind, bool withListItem);
    // The list item field alone, for a pane that shows it elsewhere.
    PLNSTextField* makeListItemField(QWidget* parent);
    // The receivers the source actions edit: all inspected, or only the first in the panes that
    // show one receiver.
    std::vector<std::shared_ptr<PLNodeReceiver>> editedReceivers() const;
    bool firstReceiverOnly_ = false;
    // Writes each receiver's setting, as one undo step.
    template <class Kind, class Value>
    void editReceivers(const QString& actionName, const std::vector<std::shared_ptr<Kind>>& receivers,
                       std::function<Value(Kind&)> read, std::function<void(Kind&, const Value&)> write, const Value& value);

    // Actions and callbacks of the panel run only while the pane lives.
    std::shared_ptr<char> life_ = std::make_shared<char>(0);

private:
    class PaneLink;

    const QString className_;
    std::shared_ptr<PaneLink> link_;
    std::vector<PLObserverToken> observers_;
    mutable std::mutex menuLock_;
    std::optional<QStringList> echoMIDIDestMenu_;
    std::optional<QStringList> echoOSCDestMenu_;
    std::atomic<qint64> echoDestPUBContents_{0};   // also reset by the builders' threads
    mutable QPointer<QWidget> view_;
    QPointer<QCheckBox> echoToggle_;
    QPointer<PLPopUpButton> echoDestPUB_;
    QPointer<PLNSTextField> selectedItemName_;
    QPointer<PLButton> detectButton_;
    QPointer<PLPopUpButton> detectKindButton_;
    QPointer<PLButton> dataSourcesPUB_;
    QPointer<QCheckBox> enableToggle_;
    QPointer<PLNSTextField> listItemField_;
};

#include "control/routing/panels/CellInspSupport.h"

template <class Kind, class Value>
void PLNodeReceiverInspector::editReceivers(const QString& actionName, const std::vector<std::shared_ptr<Kind>>& receivers,
                                            std::function<Value(Kind&)> read, std::function<void(Kind&, const Value&)> write,
                                            const Value& value)
{
    if (deleted())
        return;
    CellInsp::editWithUndo<Kind, Value>(actionName, receivers, std::move(read), std::move(write), value);
    setNeedsRefresh(true);
}
