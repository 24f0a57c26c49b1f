#pragma once
// Root of the object model: a virtual destructor, a description for logs, and the type
// predicates that answer "what is it" across folders (false here, true in the class itself).
// Add a predicate here when a class needs one.
#include <QString>

class MirxObject {
public:
    virtual ~MirxObject() = default;

    // What "%@" prints for this object.
    virtual QString description() const;

    virtual bool isCanvas() const { return false; }
    virtual bool isALayer() const { return false; }
    virtual bool isAGroupLayer() const { return false; }
    virtual bool isOSCNode() const { return false; }
    virtual bool isOSCAddressSpace() const { return false; }
    virtual bool isPLMenuItemRep() const { return false; }
    virtual bool isPLMenuRep() const { return false; }
};
