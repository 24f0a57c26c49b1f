#pragma once
// The "Syphon Output" plugin: which taps are shared with other programs. Its panel is one table, a
// row per publishable tap (every type but received video, 32, and the audio taps, 8192 and 16384,
// so nothing received is sent back) with its name and an on/off box; a box switches the tap's own
// publishing (PLTapSend::setEnableSyphon, over PipeWire). The plugin keeps no frames: it stores
// which taps publish in its snapshot ("enableStates": tap name -> on) and, when the last Syphon
// Output plugin is deleted, every tap stops publishing.
//
// Threads: the table, its edits, snapshots and teardown are main-thread work; the tap list's
// notifications may come on any thread: the name list is rebuilt there under its lock and the table
// on main.
#include "plugins/core/PLPlugin.h"

#include "platform/basics/MutLockArray.h"
#include "platform/foundation/PLObserverToken.h"

#include <QPointer>
#include <QStringList>
#include <QTableWidget>

#include <vector>

inline const QString TapSyphonEnableChangeNotification = QStringLiteral("TapSyphonEnableChangeNotification");

class SyphonOutput : public PLPlugin {
public:
    static constexpr const char* kClassName = "SyphonOutput";
    static constexpr qint64 kTapMask = 0x9FDF;   // all but 32, 8192 and 16384

    static void classSetUp();
    static std::shared_ptr<SyphonOutput> create();
    SyphonOutput();   // use create(): it joins the live plugins
    ~SyphonOutput() override;
    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }

    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

    // ---- the table's data source (main thread); nothing once deleted
    int numberOfRows() const;
    // Column 0 the tap's name, 1 its publishing as 0 or 1; null when the row's tap is gone.
    QVariant objectValue(int column, int row) const;
    // Only column 1: on for 1, off for anything else; then all Syphon Output plugins redraw.
    void setObjectValue(const QVariant& value, int column, int row);
    // The tap of that name publishes or stops (nothing for a name no tap bears).
    void setTapPublishes(const QString& name, bool on);

    QStringList tapNames() const { return tapNameArray_.lockCreateArrayCopy(); }
    QTableWidget* tableView() const { return tableView_.data(); }
    static int liveCount();

private:
    void reloadTapNameArray();
    void reloadTable();

    MutLockArray<QString> tapNameArray_;
    QPointer<QTableWidget> tableView_;
    bool filling_ = false;   // main: the table is being filled, its changes are not edits
    std::vector<PLObserverToken> observers_;
};
