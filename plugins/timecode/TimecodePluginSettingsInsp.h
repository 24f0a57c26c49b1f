#pragma once
// "Timecode Settings": the workspace inspector of the first inspected Timecode plugin (through its
// settings record). Tab "Source" the source panel, tab "Outputs" one cell per output with a
// plus/minus bar, tab "References" the reference-time table with its filter, bar and menu: CSV
// export and import, adding references from the LTC start of audio files (searched in the
// background, with a progress panel after 0.4 s, cancelling and a closing notice), clearing,
// sorting, copy and paste of references ("com.palund.Mirx.TimecodeRefTimes" and text), deleting.
// The template view lists "TimecodePlugin" templates.
//
// Threads: inspection and refresh requests from any thread (they only mark); panel, menus, the
// notice and the analysis' results on main; the LTC search on "com.palund.TimecodeLTCFileAnalysis",
// which touches only the chosen files and its analyser.
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/workspace/InspObject.h"
#include "ui/workspace/windows/BottomBarDelegateProtocol.h"

#include <QList>
#include <QPointer>
#include <QUrl>

#include <memory>

class BottomBarPlusMinus;
class PLLTCFileAnalyzer;
struct PLLTCFileReport;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;
class TimecodeEngine;
class TimecodePluginReceiverUICtrlr;
class TimecodePluginRefTimeTVCtrlr;
class TimecodePluginSenderCellView;
class TimecodeSenderTableModel;

class TimecodePluginSettingsInsp : public InspectorObject, public BottomBarDelegateProtocol {
public:
    static constexpr const char* kInspName = "Timecode Settings";

    TimecodePluginSettingsInsp();
    ~TimecodePluginSettingsInsp() override;
    QString className() const override { return QStringLiteral("TimecodePluginSettingsInsp"); }
    // The one inspector, made, built and registered on the first call with a widget application.
    static std::shared_ptr<TimecodePluginSettingsInsp> sharedInsp(bool make = true);

    void awakeFromNib();
    bool refresh() override;
    void prepareToBeDeleted() override;

    // The plugin of the first inspected settings record; none without one.
    std::shared_ptr<TimecodeEngine> _inspectedPlugin() const;

    // ---- bottom bars
    void barPlusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite) override;
    void barMinusSpriteAction(BottomBarPlusMinus* bar, PLSprite& sprite) override;

    // ---- the references menu
    void exportRefTimesCSVUsed();
    void importRefTimesCSVUsed();
    void addRefTimesFromLTCFilesUsed();
    void clearAllRefTimesUsed();
    void sortRefTimesByTimeUsed();
    void copySelectedRefTimesUsed();
    void copyAllRefTimesUsed();
    void pasteRefTimesUsed();
    void deleteSelectedRefTimesUsed();
    // Enables and checks the menu's items for the plugin of now.
    void validateMenuItems();
    // The text of the question Clear All asks; empty when there is nothing to clear.
    static QString clearAllQuestion(qsizetype count, bool someHidden);

    // Imports the file at `path` and adds its references (the import dialog's OK).
    void importRefTimesFromPath(const QString& path);
    // The LTC start search over the files and folders (the open panel's OK); nothing while one runs.
    void _startLTCAnalysisOfURLs(const QList<QUrl>& urls, const std::shared_ptr<TimecodeEngine>& plugin);
    bool analysisRunning() const { return ltcAnalyzer_ != nullptr; }
    // Audio files among the URLs and below the folders, once each, folders in file-manager order;
    // links under audio names that lead nowhere (dangling, loops) go to `unreadable`. Any thread.
    static QList<QUrl> _audioFileURLsForURLs(const QList<QUrl>& urls, QStringList* unreadable = nullptr);
    void _cancelLTCAnalysisUsed();

    // ---- the panel (tests and layout)
    TimecodePluginReceiverUICtrlr* rxrCtrlr() const { return rxrCtrlr_.get(); }
    TimecodePluginRefTimeTVCtrlr* refTimesTVCtrlr() const { return refTimesTVCtrlr_.get(); }
    PLNSTableView* senderTV() const { return senderTV_.data(); }
    PLNSTabView* tabView() const { return tabView_.data(); }
    QMenu* refTimesMenu() const { return refTimesMenu_.data(); }

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    void _reloadSenders();
    void _reloadRefTimesTable(const std::function<bool()>& adding);
    void _deleteSelectedRefTimesAfterCommit();
    void _copyRefTimes(const QList<std::shared_ptr<class TimecodePluginRefTime>>& refTimes, const std::shared_ptr<TimecodeEngine>& plugin);
    void _showLTCProgressForAnalyzer(const std::shared_ptr<PLLTCFileAnalyzer>& analyzer);
    void _updateLTCProgress(qsizetype index, qsizetype count, const QString& fileName);
    void _hideLTCProgress();
    void _finishLTCAnalysis(const std::shared_ptr<PLLTCFileAnalyzer>& analyzer, const std::weak_ptr<TimecodeEngine>& plugin,
                            const QList<PLLTCFileReport>& reports, qsizetype fileCount, bool cancelled);
    QAction* addMenuAction(const char* name, const QString& title, void (TimecodePluginSettingsInsp::*fn)());

    std::unique_ptr<TimecodePluginReceiverUICtrlr> rxrCtrlr_;
    std::unique_ptr<TimecodePluginRefTimeTVCtrlr> refTimesTVCtrlr_;
    std::shared_ptr<BottomBarDelegateProtocol> barDelegate_;   // forwards to this inspector
    QPointer<PLNSTabView> tabView_;
    QPointer<PLNSTableView> senderTV_;
    TimecodeSenderTableModel* senderModel_ = nullptr;   // owned by the table
    QPointer<BottomBarPlusMinus> senderBottomBar_;
    QPointer<BottomBarPlusMinus> refTimesBottomBar_;
    QPointer<QToolButton> refTimesMenuButton_;
    QPointer<QMenu> refTimesMenu_;
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
    std::shared_ptr<PLLTCFileAnalyzer> ltcAnalyzer_;
    QPointer<QWidget> ltcProgressPanel_;
    QPointer<QLabel> ltcProgressLabel_;
    QPointer<QProgressBar> ltcProgressBar_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
