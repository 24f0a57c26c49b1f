#pragma once
// The document class registered for project files. It only checks the type: projects are read
// and written by the project-file manager. Any thread.
#include "platform/foundation/PLError.h"

#include <QByteArray>
#include <QString>

class MyDocument {
public:
    static const QString& errorDomain();   // "com.palund.Mirx6.MyDocument"
    // "mirx5" or "mirx6", whatever the case.
    static bool isProjectType(const QString& typeOrExtension);
    // No data: "No Data"; another type: "Unknown type (%@)"; else true, reading nothing.
    static bool readFromData(const QByteArray& data, const QString& type, PLError* error = nullptr);
};
