#pragma once
// Element kinds for tests that only need a class of their own (a view or turn registered for it):
// each Tag gives a distinct class that is an ElementBox and nothing more.
#include "ui/builder/models/ElementBox.h"

#include <memory>

template <int Tag>
class PlainElementKind : public ElementBox {
public:
    static std::shared_ptr<PlainElementKind> create()
    {
        std::shared_ptr<PlainElementKind> box(new PlainElementKind);
        box->generalInit();
        return box;
    }

private:
    PlainElementKind() : ElementBox(QRectF(0, 0, 80, 30)) {}
};
