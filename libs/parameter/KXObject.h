#pragma once
// Root of the library's objects. The library links nothing of the application, so it has its own
// root: a description for logs, identity equality, and the type tests that answer "what is it"
// (false here, true in the class itself). Object payloads of values (images, audio) derive from
// it so that they can be tested and held without knowing their class. Any thread.
#include "libs/parameter/KXParameterExport.h"

#include <QString>

class KXPARAMETER_EXPORT KXObject {
public:
    virtual ~KXObject();

    // "<ClassName: 0x...>" unless the class says more.
    virtual QString description() const;

    // Identity unless the class compares values. A null argument is never equal.
    virtual bool isEqual(const KXObject* other) const { return other == this; }
    bool isEqualTo(const KXObject* other) const { return isEqual(other); }

    virtual bool isKXParameter() const { return false; }
    virtual bool isKXPVal() const { return false; }
    virtual bool isKXPState() const { return false; }
};
