#pragma once
// The text-recognition plugin (kind "OCR", base name "OCR"): a tap pop-up, a language pop-up and
// two buttons that read the tap's current frame once, for its text lines or its codes, show the
// result in the text view and publish it as one string on "/<name>/Text" or "/<name>/QR".
//
// Threads: made, named, snapshotted and torn down on main. A press copies the frame on main and
// hands it to the plugin's serial queue "OCR", which reads it back, recognises and publishes; the
// text view follows on main. At most two presses are in work; a press beyond them is dropped,
// never queued behind a slow recognition. Deleting the plugin (also at quit) cancels the
// recognition in work, so that its queue is joined in a moment, not after the whole page.
#include "platform/foundation/PLObserverToken.h"
#include "plugins/core/PLPlugin.h"

#include <QPointer>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class OSCNode;
class PLButton;
class PLNSTextLabel;
class PLNSTextView;
class PLPopUpButton;
class PLTapReceive;
class PLVisionRequest;
class SerialQueue;

class OCR : public PLPlugin {
public:
    using Ptr = std::shared_ptr<OCR>;
    enum class Scan { Text, QR };
    static constexpr int maxPassesInFlight = 2;

    static Ptr create();
    ~OCR() override;
    // Registers the kind's factory; harmless to repeat.
    static void classSetUp();
    // The tessdata folder new plugins read languages from; empty for the system's.
    static void setTextDataPath(const QString& path);

    QString pluginClassName() const override { return QStringLiteral("OCR"); }
    void setPluginName(const QString& name) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void prepareToBeDeleted() override;
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    std::shared_ptr<PLTapReceive> rTap() const { return rTap_; }
    QStringList detectLanguageIdentifiers() const { return detectLanguageIdentifiers_; }
    QString langIdentifier() const;
    void setLangIdentifier(const QString& language);
    std::shared_ptr<OSCNode> textDSHolder() const;
    std::shared_ptr<OSCNode> qrDSHolder() const;
    QString shownText() const;
    QString statusText() const;
    PLPopUpButton* languagePopUp() const { return languagePUB_.data(); }
    // Presses taken and not yet done with (waiting or in work on the queue).
    int passesInWork() const { return inFlight_->load(); }

    // The buttons' and the language pop-up's actions.
    void buttonUsed(Scan which);
    void pubUsed();
    // The work of one press, on the "OCR" queue: the frame's strings joined by spaces, or
    // nothing. The press's pass then publishes what is not empty (publishResult) and shows it.
    QString performButtonAction(Scan which, const std::shared_ptr<class PLMTLTextureImage>& frame);
    void publishResult(Scan which, const QString& result);

protected:
    OCR();

private:
    void _finishCreation();
    void _fillLanguagePopUp();
    void createDataSources();
    void removeDataSources(const QString& name);
    void updateTheme();
    void _showResult(const QString& text);

    std::shared_ptr<PLTapReceive> rTap_;
    QPointer<PLPopUpButton> tapPUB_;
    QPointer<PLButton> scanTextButton_;
    QPointer<PLButton> scanQRButton_;
    QPointer<PLPopUpButton> languagePUB_;
    QPointer<PLNSTextView> textView_;
    QPointer<PLNSTextLabel> statusLabel_;
    QString dataPath_;
    QStringList detectLanguageIdentifiers_;
    QString noLanguages_;   // why there are none, shown in the panel

    mutable std::mutex lock_;   // a leaf: the language, the two holders and the request in work
    QString langIdentifier_;
    std::weak_ptr<OSCNode> textDS_;
    std::weak_ptr<OSCNode> qrDS_;
    std::shared_ptr<PLVisionRequest> running_;   // what a deletion cancels

    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<SerialQueue> recognitionQueue_;
    PLObserverToken redrawToken_;
};
