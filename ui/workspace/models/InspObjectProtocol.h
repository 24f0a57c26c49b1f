#pragma once
#include "ui/workspace/models/InspSeams.h"

#include <QString>
#include <QVariantMap>

#include <memory>

// What an inspectable model object answers to the inspector that shows it (the class-level side is
// each class's own: usually one inspector per class, registered by the panel folder that makes it
// and reached through InspectionSeams::inspectorNamed, to which the class operations forward).
class InspectableObjectProtocol {
public:
    enum class PasteKind { Snapshot, Local };
    virtual ~InspectableObjectProtocol() = default;

    virtual std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const = 0;
    virtual void setInspected(bool inspected) = 0;
    virtual bool inspected() const = 0;

    // Copy and paste: the pasteboard key, and the snapshot (empty: nothing to copy). An object
    // that cannot load answers false; Local loads its local preset form when it has one.
    virtual QString inspClassName() const = 0;
    virtual QVariantMap createInspSnapshot() const { return {}; }
    virtual bool loadInspSnapshot(const QVariantMap& snapshot, PasteKind kind)
    {
        (void)snapshot;
        (void)kind;
        return false;
    }
};
