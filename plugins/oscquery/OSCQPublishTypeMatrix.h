#pragma once
// The one-column radio matrix the pop-up and multi-button inspectors pick a publish type with:
// row number = type. Main thread.
#include <QButtonGroup>
#include <QStringList>

class QVBoxLayout;
class QWidget;

class OSCQPublishTypeMatrix : public QButtonGroup {
public:
    OSCQPublishTypeMatrix(const QStringList& rowTitles, QWidget* panel, QVBoxLayout* layout);
    int selectedRow() const { return checkedId(); }
    // Quietly; a row outside the matrix selects nothing.
    void selectCellAtRow(int row);
};
