#pragma once
// The file inspector's attribute outline: one row per choice, value or control attribute of the
// inspector's attribute tree (groups dissolved, depth first). The "active" column says whether,
// and in which form, the inspected files carry the attribute and, when edited, writes or removes
// it in every inspected file directly; the "value" column shows and edits the inspector's live
// value. Rows are rebuilt only by reloadData; carried states, values and enabled states are read
// from the files at every redraw.
//
// Main thread only (outline callbacks and the owner). The inspected-file list is read under its
// read lock for each scan and for the whole of each write loop; currentAttributes is guarded by
// rowsLock_ (a leaf).
#include "media/library/FileAttributeDescriptor.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/builder/FIChainObject.h"
#include "ui/controls/views/PLNSOutlineView.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

class QAbstractItemModel;

class FileInspectorTriggerController {
public:
    static constexpr const char* kActiveColumn = "active";
    static constexpr const char* kValueColumn = "value";
    static constexpr const char* kNameColumn = "attributeName";   // names the descriptor field it shows

    // One entry of the active column's pop-up; representedKey is empty for "Default".
    struct MenuItem {
        QString title;
        QString representedKey;
    };

    FileInspectorTriggerController();   // observes "PLRedrawTablesNotification"
    ~FileInspectorTriggerController();
    FileInspectorTriggerController(const FileInspectorTriggerController&) = delete;
    FileInspectorTriggerController& operator=(const FileInspectorTriggerController&) = delete;

    void setInspector(const std::weak_ptr<FIFileInspectorProtocol>& inspector) { inspector_ = inspector; }
    std::shared_ptr<FIFileInspectorProtocol> inspector() const { return inspector_.lock(); }
    // Connects the outline (its model becomes this controller's); null disconnects.
    void setOutlineView(PLNSOutlineView* outline);
    PLNSOutlineView* outlineView() const { return outlineView_.data(); }

    // Rebuilds the rows from the inspector's tree and reloads the outline; nothing without one.
    void reloadData();
    static FileAttributeDescriptorList flattenedAttributes(const FileAttributeDescriptorList& attributes);
    bool inspectedFilesContainsAttributeKey(const QString& key) const;
    // Null descriptor: no menu.
    static std::optional<QList<MenuItem>> menuForFileAttributeGroup(const std::shared_ptr<FileAttributeDescriptor>& descriptor);
    void tableRedrawNotification();

    FileAttributeDescriptorList currentAttributes() const;
    void setCurrentAttributes(const FileAttributeDescriptorList& attributes);

    // ---- outline data source (null item: the root)
    int numberOfChildrenOfItem(const std::shared_ptr<FileAttributeDescriptor>& item) const;
    std::shared_ptr<FileAttributeDescriptor> child(int index, const std::shared_ptr<FileAttributeDescriptor>& item) const;
    bool isItemExpandable(const std::shared_ptr<FileAttributeDescriptor>& item) const;
    QVariant objectValue(const QString& columnIdentifier, const std::shared_ptr<FileAttributeDescriptor>& item) const;
    void setObjectValue(const QVariant& value, const QString& columnIdentifier,
                        const std::shared_ptr<FileAttributeDescriptor>& item);
    // ---- outline delegate: whether the row gets a cell in the column, and whether it is enabled
    bool hasDataCell(const QString& columnIdentifier, const std::shared_ptr<FileAttributeDescriptor>& item) const;
    bool cellEnabled(const QString& columnIdentifier, const std::shared_ptr<FileAttributeDescriptor>& item) const;

private:
    void _reloadOutline();

    std::weak_ptr<FIFileInspectorProtocol> inspector_;
    QPointer<PLNSOutlineView> outlineView_;
    QAbstractItemModel* model_ = nullptr;   // owned by the outline
    mutable std::mutex rowsLock_;
    FileAttributeDescriptorList currentAttributes_;
    PLObserverToken redrawObserver_;
};
