#pragma once
// The receiver menu of the media-bin inspector's address cells: "Clear Receiver", a separator,
// then the application-wide address tree. Choosing an address hands it on; "Clear Receiver"
// hands on a null string. Main thread, with a QApplication.
#include <QPoint>
#include <QString>

#include <functional>

void mbInspPopUpAddressMenu(const QPoint& globalPosition, const std::function<void(const QString& address)>& chosen);
