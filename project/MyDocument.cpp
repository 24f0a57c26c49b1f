/*
 * Decides whether a document may be taken as a project by looking at its type and at whether it
 * has any data, without parsing the content.
 */
#include "project/MyDocument.h"

const QString& MyDocument::errorDomain()
{
    static const QString domain = QStringLiteral("com.palund.Mirx6.MyDocument");
    return domain;
}

bool MyDocument::isProjectType(const QString& type)
{
    return type.compare(QLatin1String("mirx5"), Qt::CaseInsensitive) == 0
           || type.compare(QLatin1String("mirx6"), Qt::CaseInsensitive) == 0;
}

bool MyDocument::readFromData(const QByteArray& data, const QString& type, PLError* error)
{
    // Tested before the type, so empty data of an unknown type reports "No Data".
    if (data.isEmpty()) {
        if (error)
            *error = PLError(errorDomain(), 0, QStringLiteral("No Data"));
        return false;
    }
    if (!isProjectType(type)) {
        if (error)
            *error = PLError(errorDomain(), 0, QStringLiteral("Unknown type (%1)").arg(type));
        return false;
    }
    return true;
}
