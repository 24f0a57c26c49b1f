#pragma once
// A drag-tab controller for the tests: a titled label as its content.
#include "ui/workspace/DragTabViewController.h"

#include <QLabel>
#include <QString>

class DragTabTestTab : public DragTabViewController {
public:
    explicit DragTabTestTab(const QString& title)
    {
        auto* v = new QLabel(title);
        v->resize(200, 100);
        setContentView(v);
        setControllerTabTitle(title);
    }
};
