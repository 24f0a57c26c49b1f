#pragma once
// The library's error value: a domain, a small code and user info, the fields and meaning of the
// application's error objects, so a caller turns one into its own in a single line
// (PLError(e.domain, e.code, {}, e.userInfo)). A library of its own, it names no type of the
// application in its interface. A plain value: any thread.
#include <QString>
#include <QVariantMap>

struct ExprBridgeError {
    QString domain;
    qint64 code = 0;
    QVariantMap userInfo;  // the text under "NSLocalizedDescription", other keys by the domain

    // The human-readable text, or "<domain> <code>" when none was given.
    QString localizedDescription() const
    {
        const QString d = userInfo.value(QStringLiteral("NSLocalizedDescription")).toString();
        return d.isEmpty() ? QStringLiteral("%1 %2").arg(domain).arg(code) : d;
    }
};
