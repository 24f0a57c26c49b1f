#pragma once
// What the TouchOSC import gives one item description of a page: the factory tag and the snapshot that
// configures the item (place, label, range, publishing and the receivers the options ask for).
// No panel is touched, so the fuzzer and the tests run it alone. Any thread.
#include <QString>
#include <QVariantMap>

struct TouchOSCImportOptions {
    bool createReceivers = true;
    bool ignoreIfHidden = false;
    bool enableEcho = false;
    QString echoOutputName;   // null: none
};

// The tag is empty when the kind is not imported.
struct TouchOSCItemBuild {
    QString classTag;
    QVariantMap snapshot;
};
TouchOSCItemBuild touchOSCItemBuild(const QVariantMap& item, const TouchOSCImportOptions& options);
