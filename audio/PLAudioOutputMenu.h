#pragma once
// Builds the menus of where audio can go: an optional off item, an optional default-output item,
// every output device with a display name, and a requested device that is missing (so a saved
// choice stays visible, marked, while its device is unplugged). Items carry their kind as tag
// and, for devices, the device UID as represented object.
// The builder is a plain value owned by one thread; the menu models it makes are thread-safe.
#include <QString>

#include <cstdint>
#include <memory>

class PLMenuItemRep;
class PLMenuRep;

class PLAudioOutputMenu {
public:
    enum Kind : int64_t { KindNone = 0, KindOff = 1, KindDefault = 2, KindDevice = 3, KindMissingDevice = 4 };

    QString offTitle() const { return offTitle_; }
    void setOffTitle(const QString& title) { offTitle_ = title; }
    QString defaultTitle() const { return defaultTitle_; }
    void setDefaultTitle(const QString& title) { defaultTitle_ = title; }
    QString requestedName() const { return requestedName_; }
    void setRequestedName(const QString& name) { requestedName_ = name; }
    QString requestedUID() const { return requestedUID_; }
    void setRequestedUID(const QString& uid) { requestedUID_ = uid; }
    QString missingToolTip() const { return missingToolTip_; }
    void setMissingToolTip(const QString& toolTip) { missingToolTip_ = toolTip; }
    // Which item carries the mark: off, default, or (3 or 4) the requested device.
    int64_t checkedKind() const { return checkedKind_; }
    void setCheckedKind(int64_t kind) { checkedKind_ = kind; }

    std::shared_ptr<PLMenuRep> menuRep() const;

    // The item's kind (1 to 4), else 0 (also for separators and null).
    static int64_t kindOfItem(const std::shared_ptr<PLMenuItemRep>& item);
    // Device items only: the UID they carry.
    static QString deviceUIDOfItem(const std::shared_ptr<PLMenuItemRep>& item);
    // Device items only: the title, but null for a missing device known only by its UID.
    static QString deviceNameOfItem(const std::shared_ptr<PLMenuItemRep>& item);

private:
    QString offTitle_;
    QString defaultTitle_;
    QString requestedName_;
    QString requestedUID_;
    QString missingToolTip_;
    int64_t checkedKind_ = KindNone;
};
