#pragma once
// A font-name field that works with the shared font panel (a non-modal font dialog): gaining the
// focus makes it the panel's target, brings the panel up and selects the font its text names at
// the size slider's value; a font chosen in the panel shows its name here, moves the size slider,
// writes the size into the size field and sends the action. Main thread only.
#include <QFont>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <optional>

class QFontDialog;
class QSlider;

class PLFontPanelTextField : public QLineEdit {
    Q_OBJECT

public:
    using Action = std::function<void(PLFontPanelTextField* sender)>;

    explicit PLFontPanelTextField(QWidget* parent = nullptr);
    ~PLFontPanelTextField() override;

    QSlider* fontSizeSlider() const { return fontSizeSlider_.data(); }
    void setFontSizeSlider(QSlider* slider) { fontSizeSlider_ = slider; }
    QLineEdit* fontSizeField() const { return fontSizeField_.data(); }
    void setFontSizeField(QLineEdit* field) { fontSizeField_ = field; }
    void setAction(Action action) { action_ = std::move(action); }

    // The process's font panel, made at first use.
    static QFontDialog* sharedFontPanel();
    // The field the panel's choices go to (null when none).
    static PLFontPanelTextField* fontPanelTarget();

    // The installed font a name means ("Family" or "Family Style"), at `pointSize`.
    static std::optional<QFont> fontNamed(const QString& name, double pointSize);
    // How a font is shown in the field: its family, then its style unless that is the regular one.
    static QString displayName(const QFont& font);

    // The panel chose `font`.
    void changeFont(const QFont& font);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    QPointer<QSlider> fontSizeSlider_;
    QPointer<QLineEdit> fontSizeField_;
    Action action_;
};
