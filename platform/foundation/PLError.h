#pragma once
// The error object of loaders and parsers: a domain, a small code and user info.
#include <QString>
#include <QVariantMap>

struct PLError {
    QString domain;
    qint64 code = 0;
    QVariantMap userInfo;

    PLError() = default;
    PLError(QString d, qint64 c, QString description = {}, QVariantMap info = {})
        : domain(std::move(d)), code(c), userInfo(std::move(info))
    {
        if (!description.isEmpty())
            userInfo.insert(QStringLiteral("NSLocalizedDescription"), description);
    }

    // The human-readable text, or "<domain> <code>" when none was given.
    QString localizedDescription() const
    {
        const QString d = userInfo.value(QStringLiteral("NSLocalizedDescription")).toString();
        return d.isEmpty() ? QStringLiteral("%1 %2").arg(domain).arg(code) : d;
    }
};
