#pragma once
// Reading and using a pop-up as the performer does: its titles, and picking an item by title
// (selected, then the activation a click sends).
#include <QComboBox>
#include <QStringList>

#include <gtest/gtest.h>

inline QStringList titles(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

inline void choose(QComboBox* box, const QString& title)
{
    const int i = box->findText(title);
    ASSERT_GE(i, 0) << title.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
}
