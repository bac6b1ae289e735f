#include "zorvapathwick.h"

#include "zorvamail.h"

#include <debugline.h>

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>

Zorvapathwick::Zorvapathwick()
{
    setGeometry(500, 500, 900, 500);

    tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    connect(tabs, &QTabWidget::tabBarDoubleClicked, this, &Zorvapathwick::tab_open_doubleclick);
    connect(tabs, &QTabWidget::currentChanged, this, &Zorvapathwick::current_tab_changed);
    tabs->setTabsClosable(true);
    connect(tabs, &QTabWidget::tabCloseRequested, this, &Zorvapathwick::close_current_tab);
    setCentralWidget(tabs);

    auto *navigation = new QToolBar(this);
    addToolBar(navigation);

    // Each action looks the current tab up when it fires, so it acts on the
    // tab shown at the moment of the press.
    auto *prevBtn = new QAction(QStringLiteral("\u2190"), this);
    connect(prevBtn, &QAction::triggered, this, [this] { currentView()->back(); });
    navigation->addAction(prevBtn);

    auto *nextBtn = new QAction(QStringLiteral("\u2192"), this);
    connect(nextBtn, &QAction::triggered, this, [this] { currentView()->forward(); });
    navigation->addAction(nextBtn);

    auto *refreshBtn = new QAction(QStringLiteral("\u21BB"), this);
    connect(refreshBtn, &QAction::triggered, this, [this] { currentView()->reload(); });
    navigation->addAction(refreshBtn);

    auto *mailBtn = new QAction(QStringLiteral("\u2709"), this);
    connect(mailBtn, &QAction::triggered, this, &Zorvapathwick::mailOpen);
    navigation->addAction(mailBtn);

    searchBar = new QLineEdit(this);
    connect(searchBar, &QLineEdit::returnPressed, this, &Zorvapathwick::loadUrl);
    navigation->addWidget(searchBar);

    add_new_tab(zorva::browser::homePage(true), QStringLiteral("Pathwick Homepage"));
}

void Zorvapathwick::add_new_tab(const QUrl &qurl, const QString &label)
{
    auto *browser = new QWebEngineView;
    browser->setUrl(qurl);

    const int i = tabs->addTab(browser, label);
    tabs->setCurrentIndex(i);

    // Any tab's URL change rewrites the field, whether the tab is shown or not.
    connect(browser, &QWebEngineView::urlChanged, this,
            [this](const QUrl &url) { searchBar->setText(url.toString()); });

    // Tabs to the left may have closed since this one was made, so the tab is
    // looked up by its view, not by the index it was added at. A view that is
    // no longer in the tab widget relabels nothing. A failed load relabels
    // too: the engine then reports a title for its error page.
    connect(browser, &QWebEngineView::loadFinished, this, [this, browser](bool) {
        const int at = tabs->indexOf(browser);
        if (at >= 0)
            tabs->setTabText(at, browser->page()->title());
    });

    // The window title follows the shown page when it retitles itself after
    // the tab became current (its load finishing, or a script); update_title
    // ignores views of other tabs.
    connect(browser, &QWebEngineView::titleChanged, this, [this, browser] { update_title(browser); });
}

void Zorvapathwick::tab_open_doubleclick(int i)
{
    if (i == -1)
        add_new_tab();
}

void Zorvapathwick::current_tab_changed(int)
{
    update_title(currentView());
}

void Zorvapathwick::update_title(QWebEngineView *view)
{
    if (view && view == currentView())
        setWindowTitle(view->page()->title() + QStringLiteral(" - Zorva Pathwick"));
}

void Zorvapathwick::close_current_tab(int i)
{
    if (tabs->count() < 2)
        return;
    QWidget *page = tabs->widget(i);
    tabs->removeTab(i);
    if (page) {
        // The tab widget only takes the view out. Cut its ties to this window
        // at once, so nothing it reports before it is gone reaches the field,
        // the labels or the title, and destroy it once control is back in the
        // event loop; that ends its loads, scripts and sound.
        disconnect(page, nullptr, this, nullptr);
        page->deleteLater();
    }
}

void Zorvapathwick::loadUrl()
{
    // The field keeps the typed text; the view's URL change rewrites it.
    currentView()->setUrl(zorva::browser::addressToUrl(searchBar->text()));
}

void Zorvapathwick::mailOpen()
{
    zorva::debugLine("mailOpen");
    auto *mail = new ZorvaMail;
    // Released when the user closes it, with all it holds.
    mail->setAttribute(Qt::WA_DeleteOnClose);
    mail_window = mail;
    mail_window->show();
}

QWebEngineView *Zorvapathwick::currentView() const
{
    return qobject_cast<QWebEngineView *>(tabs->currentWidget());
}
