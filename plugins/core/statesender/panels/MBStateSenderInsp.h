#pragma once
// The workspace inspector "Media Bin UI Sync" of media-bin state senders: a table of the inspected
// sender's templates (key path, value, sender type, clip state), a plus/minus bar that adds a
// default template and removes the selected ones, and a button that puts the built-in set of the
// sender's output back. The title bar names the output. One exists per process, made and
// registered by registerInstance; the senders reach it by its class name. A sender is always
// inspected alone.
//
// Main thread, except setTablesNeedRefresh and the inspection calls (any thread). The templates
// are read and edited through the sender's locked template list.
#include "plugins/core/statesender/MBStateSender.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/windows/BottomBarDelegateProtocol.h"
#include "ui/workspace/windows/BottomBarPlusMinus.h"

#include <QPointer>
#include <QVariant>

#include <atomic>
#include <memory>

class QAbstractTableModel;

class MBStateSenderInspector : public InspectorObject,
                               public MBStateSenderInspectorProtocol,
                               public BottomBarDelegateProtocol,
                               public PLNSTableViewDelegate {
public:
    enum Column { KeyPathColumn = 0, ValueColumn = 1, SenderTypeColumn = 2, ClipStateColumn = 3 };

    // Made on the first call, registered with the inspector chain on each (a second registration
    // is ignored); it builds its panel when a widget application runs.
    static std::shared_ptr<MBStateSenderInspector> registerInstance();

    MBStateSenderInspector();   // named "Media Bin UI Sync"
    ~MBStateSenderInspector() override;
    QString className() const override { return QString::fromLatin1(MBStateSender::kInspectorClassName); }

    void awakeFromNib();
    bool refresh() override;
    void setTablesNeedRefresh(bool flag) override;
    bool tablesNeedRefresh() const { return tablesNeedRefresh_.load(); }

    // ---- the table's data
    int numberOfRowsInTableView() const;
    QVariant tableViewObjectValue(int column, int row) const;
    void tableViewSetObjectValue(const QVariant& value, int column, int row);

    // ---- the bar and the button
    void barPlusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite) override;
    void barMinusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite) override;
    void resetToDefaultUsed();

    // ---- inspection: every call marks the table for a reload; ...Too shows the sender alone
    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;

    std::shared_ptr<MBStateSender> inspectedSender() const;
    PLNSTableView* tableView() const { return tableView_; }
    BottomBarPlusMinus* bar() const { return bar_; }
    PLButton* resetButton() const { return resetButton_; }
    // Reloads the table now (main thread).
    void reloadTable();

private:
    std::shared_ptr<MBStateSenderTemplate> templateAtRow(int row) const;
    bool midiOutput() const;

    std::atomic<bool> tablesNeedRefresh_{true};
    QAbstractTableModel* model_ = nullptr;   // owned by the table
    QPointer<PLNSTableView> tableView_;
    QPointer<BottomBarPlusMinus> bar_;
    QPointer<PLButton> resetButton_;
};
