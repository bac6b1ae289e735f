#pragma once

#include "browser/addressbar.h"

#include "common/siteurls.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUrl>

class QLineEdit;
class QTabWidget;
class QWebEngineView;
class ZorvaMail;

// Pathwick, the tabbed web browser: one page view per tab under a toolbar
// with back, forward, reload, a mail button and the address field. The
// window always holds at least one tab, so there is always a current one.
class Zorvapathwick : public QMainWindow
{
    Q_OBJECT

public:
    Zorvapathwick();

    // The widest a tab grows, in logical pixels; longer labels are elided.
    static constexpr int max_tab_width = 240;

    QTabWidget *tabs;
    QLineEdit *searchBar;
    // Window slot: the last mail window opened from this browser window.
    QPointer<ZorvaMail> mail_window;

public slots:
    // Opens a new last tab loading qurl and makes it current.
    //: The label of a new tab until its page has a title
    void add_new_tab(const QUrl &qurl = zorva::homePageUrl(false),
                     const QString &label = tr("Blank"));
    // i is -1 where the double-click hit no tab.
    void tab_open_doubleclick(int i);
    void current_tab_changed(int i);
    void update_title(QWebEngineView *view);
    void close_current_tab(int i);
    void loadUrl();
    void mailOpen();

private:
    QWebEngineView *currentView() const;
};
