#pragma once
// The recorder's page pop-up: offers the media bin's pages, follows the page list's changes (a
// rebuild coalesced onto main; an unchanged list leaves an open menu open) and a renamed page by
// its id, and answers the page that stills and movies go to: the chosen one, else the first.
//
// Threads: the page list tells of changes on its loading queues; everything else on main.
#include "media/library/PLFile.h"

#include <QPointer>

#include <atomic>
#include <memory>

class PLMediaPage;
class PLPopUpButton;

class VCPagePopUp : public PLFileDelegateProtocol, public std::enable_shared_from_this<VCPagePopUp> {
public:
    // Joins the page list's delegates and offers its pages, the first chosen.
    static std::shared_ptr<VCPagePopUp> create(PLPopUpButton* popUp);
    // Leaves the page list's delegates; nothing is rebuilt after it.
    void tearDown();

    PLPopUpButton* popUp() const { return popUp_.data(); }
    std::shared_ptr<PLMediaPage> destinationPage() const;
    // The selected page's id, kept so that the page is found again once renamed.
    void rememberChosenPage();

    // ---- PLFileDelegateProtocol (the page list and its pages)
    void fileDidLoad(PLFile*) override { listChanged(); }
    void fileDidChange(PLFile*) override { listChanged(); }
    qint64 statusForFile(PLFile*) override { return 1; }

private:
    explicit VCPagePopUp(PLPopUpButton* popUp) : popUp_(popUp) {}
    void listChanged();
    void updateMenu();

    QPointer<PLPopUpButton> popUp_;
    std::atomic<bool> menuUpdating_{false};   // one rebuild is queued
    std::atomic<bool> tornDown_{false};
    std::atomic<qint64> chosenPageID_{0};     // follows a renamed page; 0 none
};
