#pragma once
// The modal panel that says a newer Mirx exists. "More Info" closes it and opens the service's
// details page in the browser; "Cancel" closes it. Main thread only.
#include <QDialog>
#include <QUrl>

class UpdatePanel : public QDialog {
    Q_OBJECT
public:
    explicit UpdatePanel(QUrl details, QWidget* parent = nullptr);

    // Shows the panel for these details and returns once a button closed it.
    static void run(const QUrl& details);

    void updateMoreInfoClicked();
    void updateCancelClicked();

private:
    QUrl details_;
};
