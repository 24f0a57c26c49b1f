#pragma once
// The panel of an inspector in its chain, a format supplier answering from the inspector colour
// dictionary. A copy flashes the panel white, a paste black (the copy wins when both are set);
// the inspector's next refresh clears the flash. The HL-aware kind tints red while hardware learn
// is on. InspFormatView is the plain themed background of inspector content.
//
// Main thread only (the flags may be read anywhere).
#include "ui/controls/theme/FormatSupplier.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>

class InspectorObject;

class InspObjectView : public QWidget, public FormatSupplier {
public:
    explicit InspObjectView(QWidget* parent = nullptr);
    ~InspObjectView() override;

    InspectorObject* inspector() const { return inspector_; }
    void setInspector(InspectorObject* inspector) { inspector_ = inspector; }
    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    QString rightJustifiedTitle() const { return rightTitle_; }
    void setRightJustifiedTitle(const QString& title) { rightTitle_ = title; update(); }
    QSize expandedSize() const { return expandedSize_; }
    void setExpandedSize(const QSize& size) { expandedSize_ = size; }

    // Nothing once deleted or without an inspector.
    void setNeedsCopyFlashRedraw(bool needs = true);
    void setNeedsPasteFlashRedraw(bool needs = true);
    bool needsCopyFlashRedraw() const { return copyFlash_.load(); }
    bool needsPasteFlashRedraw() const { return pasteFlash_.load(); }
    // The colour the last paint laid over the panel (transparent for none).
    QColor lastFlashColor() const { return lastFlash_; }

    void prepareToBeDeleted();
    bool deleted() const { return deleted_; }

    QVariantMap textLabelAttribs() const override;
    QColor bgColor() const override;
    QColor bgColorAtPoint(const QPointF& point) override;
    QVariantMap tableAttribs() const override;
    static QVariantMap& relevantColorDict();

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void _paintOverlay(class QPainter& painter, const QRect& dirty);

private:
    InspectorObject* inspector_ = nullptr;   // the inspector owns its view's lifetime
    QString title_;
    QString rightTitle_;
    QSize expandedSize_;
    std::atomic<bool> copyFlash_{false};
    std::atomic<bool> pasteFlash_{false};
    bool deleted_ = false;
    QColor lastFlash_ = Qt::transparent;
    std::uint64_t redrawToken_ = 0;
};

class InspObjectViewHLAware : public InspObjectView {
public:
    explicit InspObjectViewHLAware(QWidget* parent = nullptr);
    ~InspObjectViewHLAware() override;
    bool tinted() const { return tinted_; }

protected:
    void _paintOverlay(QPainter& painter, const QRect& dirty) override;

private:
    std::uint64_t hlToken_ = 0;
    bool tinted_ = false;
};

class InspFormatView : public QWidget, public FormatSupplier {
public:
    explicit InspFormatView(QWidget* parent = nullptr);
    ~InspFormatView() override;

    QVariantMap textLabelAttribs() const override;
    QColor bgColor() const override;
    QColor bgColorAtPoint(const QPointF& point) override;
    QVariantMap tableAttribs() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint64_t redrawToken_ = 0;
};
