#pragma once
// Rebuilds a control surface from one page of an imported TouchOSC layout (a page spec of
// TouchOSCParser): every item and expression goes, then each control becomes one item made by the
// panel's factory under the control's name and configured by a snapshot built here. Receivers,
// when asked for, listen on "/OSC<address>" (grid cells add "/<n>" or "/<col>/<row>"), where the
// phone's messages arrive, and may echo back to the named OSC output so the phone follows.
// Main thread (the positioning step is queued to it when called elsewhere).
#include <QString>
#include <QVariantMap>

class ControlSurfaceView;

struct TouchOSCImportOptions {
    bool createReceivers = true;
    bool ignoreIfHidden = false;
    bool enableEcho = false;
    QString echoOutputName;   // null: none
};

void loadTouchOSCImportLayoutSpecPage(ControlSurfaceView& view, const QVariantMap& page, const TouchOSCImportOptions& options);

// The snapshot the import gives one item spec, and the factory tag it is made with (empty when
// the kind is not imported). Exposed for the tests.
struct TouchOSCItemBuild {
    QString classTag;
    QVariantMap snapshot;
};
TouchOSCItemBuild touchOSCItemBuild(const QVariantMap& item, const TouchOSCImportOptions& options);
