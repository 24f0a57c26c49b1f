#pragma once
// The multi-source audio picker on screen: a pop-up whose menu offers "No Audio" and a submenu of
// sources per kind, the chosen source's name and its picture. It makes and owns its controller
// (the client adds the handlers and sets the tap block); a choice switches the controller, is
// remembered in the user defaults under userDefaultKey when one is set, and is registered with
// the undo manager when one is given.
// Threads: the widgets are made and touched on the main thread; list and status changes may come
// from any thread (the menu is rebuilt on main, at most once per 0.5 s); buffers pass through
// processBuffer on the handler's audio thread.
#include "audio/picker/MultiAudioSourceController.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QUndoStack;

class MultiAudioSourceViewController : public QWidget {
public:
    explicit MultiAudioSourceViewController(QWidget* parent = nullptr);
    ~MultiAudioSourceViewController() override;

    std::shared_ptr<MultiAudioSourceController> masController() const { return masController_; }
    QPushButton* srcPUB() const { return srcPUB_; }
    QLabel* srcNameTF() const { return srcNameTF_; }
    QLabel* srcImgView() const { return srcImgView_; }
    QString userDefaultKey() const;
    void setUserDefaultKey(const QString& key);
    void setUndoManager(const std::shared_ptr<QUndoStack>& undo) { undo_ = undo; }

    // {"srcInfo": the stored form of the current source}, or empty without one.
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    void loadSnapshot(const QVariantMap& snapshot, const QString& undoName);
    void pushOrigSnap(const QVariantMap& snapshot, const QString& undoName);

    MultiAudioSourceDescriptionPtr switchToAudioSourceWithDescription(const MultiAudioSourceDescriptionPtr& d);
    // Sets the key; true when a remembered source was found and now streams.
    bool loadSettingsFromUserDefaultWithKey(const QString& key);

    void audioSourceListChanged();
    void populatePUBForAllDescriptions();
    void updateUIForSourceDescriptor(const MultiAudioSourceDescriptionPtr& d);
    // The pop-up's own action on its selected top-level item: the kind's first source, or a
    // cleared display.
    void srcPUBUsed();
    void srcMenuItemUsed(QAction* item);

    // The title of the pop-up's selected top-level item; empty when none is.
    QString selectedTitle() const { return selectedTitle_; }
    void selectItemWithTitle(const QString& title);
    QMenu* sourceMenu() const { return menu_; }

    struct Bridge;

protected:
    // Buffers no longer reach processBuffer once this returns; kinds call it first in their
    // destructor.
    void detachFromAudio();
    // On the audio thread: what goes on to the tap block.
    virtual std::shared_ptr<PLAudioPCMBuffer> processBuffer(const std::shared_ptr<PLAudioPCMBuffer>& buffer, const PLAudioTime* time);

private:
    friend struct Bridge;
    std::shared_ptr<MultiAudioSourceController> masController_;
    std::shared_ptr<Bridge> bridge_;
    QPushButton* srcPUB_ = nullptr;
    QLabel* srcNameTF_ = nullptr;
    QLabel* srcImgView_ = nullptr;
    QMenu* menu_ = nullptr;
    QString selectedTitle_;
    std::shared_ptr<QUndoStack> undo_;
    mutable std::mutex keyLock_;
    QString userDefaultKey_;
};
