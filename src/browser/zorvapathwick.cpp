#include "browser/zorvapathwick.h"

#include "browser/tabbaraccessible.h"

#include "mail/window/zorvamail.h"

#include "common/placewindow.h"
#include "common/toolbarnames.h"
#include "common/windowopener.h"

#include <QAction>
#include <QLineEdit>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineView>

Zorvapathwick::Zorvapathwick()
{
    // A screen reader reaches each tab's close button too.
    TabBarAccessible::install();
    tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    connect(tabs, &QTabWidget::tabBarDoubleClicked, this, &Zorvapathwick::tab_open_doubleclick);
    connect(tabs, &QTabWidget::currentChanged, this, &Zorvapathwick::current_tab_changed);
    tabs->setTabsClosable(true);
    connect(tabs, &QTabWidget::tabCloseRequested, this, &Zorvapathwick::close_current_tab);
    // A long page title must not make a tab wider than the window: labels
    // are elided past a maximum tab width (the elide mode alone lets a single
    // tab take the whole bar), and the tab's tool tip holds the whole title.
    tabs->tabBar()->setElideMode(Qt::ElideRight);
    tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { max-width: %1px; }").arg(max_tab_width));
    setCentralWidget(tabs);

    // The window has no menu bar, so nothing could bring a hidden or lost
    // toolbar back. It cannot be dragged (so neither to another edge nor out
    // to float), and the window's toolbar menu, which every right-click on
    // the toolbar or its buttons ends in, holds only this toolbar's toggle:
    // hidden, it leaves the menu empty, and an empty menu is not shown.
    // Untitled, so nothing lists it by a name; a screen reader still reads
    // it (and its button for what does not fit) by a name of its own.
    auto *navigation = new QToolBar(this);
    //: The name a screen reader reads for the browser's tool bar (back, forward, reload, mail, address)
    zorva::nameToolBar(navigation, tr("Navigation"),
                       //: The name of the button that shows a tool bar's actions that do not fit
                       tr("More"));
    navigation->setMovable(false);
    navigation->toggleViewAction()->setVisible(false);
    addToolBar(navigation);

    // Each action looks the current tab up when it fires, so it acts on the
    // tab shown at the moment of the press.
    // The buttons show their glyphs; their tool tips and the names a screen
    // reader speaks are words. An action has no accessible name of its own,
    // so the name goes on the button the toolbar made for it. A tool bar's
    // buttons take no keyboard focus by default; these join the window's
    // Tab chain (between the tab bar and the address field, in the order
    // they were made), so the keyboard reaches them too, and Space presses
    // them. A click still leaves the focus where it was.
    auto addButton = [&](QAction *action, const QString &words) {
        action->setToolTip(words);
        navigation->addAction(action);
        QWidget *button = navigation->widgetForAction(action);
        button->setAccessibleName(words);
        button->setFocusPolicy(Qt::TabFocus);
    };

    //: The back button's glyph
    auto *prevBtn = new QAction(tr("\u2190"), this);
    connect(prevBtn, &QAction::triggered, this, [this] { currentView()->back(); });
    addButton(prevBtn, tr("Back"));

    //: The forward button's glyph
    auto *nextBtn = new QAction(tr("\u2192"), this);
    connect(nextBtn, &QAction::triggered, this, [this] { currentView()->forward(); });
    addButton(nextBtn, tr("Forward"));

    //: The reload button's glyph
    auto *refreshBtn = new QAction(tr("\u21BB"), this);
    connect(refreshBtn, &QAction::triggered, this, [this] { currentView()->reload(); });
    addButton(refreshBtn, tr("Reload"));

    //: The mail button's glyph
    auto *mailBtn = new QAction(tr("\u2709"), this);
    connect(mailBtn, &QAction::triggered, this, &Zorvapathwick::mailOpen);
    addButton(mailBtn, tr("Open mail"));

    searchBar = new QLineEdit(this);
    searchBar->setAccessibleName(tr("Address"));
    connect(searchBar, &QLineEdit::returnPressed, this, &Zorvapathwick::loadUrl);
    navigation->addWidget(searchBar);

    add_new_tab(zorva::homePageUrl(true), tr("Pathwick Homepage"));
    // Placed once its widgets are built, so that their minimum size counts.
    zorva::placeWindow(this, QRect(500, 500, 900, 500));
}

void Zorvapathwick::add_new_tab(const QUrl &qurl, const QString &label)
{
    auto *browser = new QWebEngineView;
    // The page view has a window of its own in the window system (and only
    // it: set before it has a parent, and keeping its ancestors as they
    // are). The engine's content is composed with OpenGL into the window
    // that holds it; were the view part of the browser's window, every
    // repaint there (new text in the address field, its blinking cursor, a
    // tab relabelled) would compose the whole window anew, where now the
    // page is composed alone and the rest repaints as plain widgets do.
    browser->setAttribute(Qt::WA_DontCreateNativeAncestors);
    browser->setAttribute(Qt::WA_NativeWindow);
    browser->setUrl(qurl);

    const int i = tabs->addTab(browser, label);
    tabs->setTabToolTip(i, label);
    // The close button shows a cross and has a tool tip, but no name for a
    // screen reader; it gets one.
    QTabBar *bar = tabs->tabBar();
    const auto side = static_cast<QTabBar::ButtonPosition>(
        bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    if (QWidget *close = bar->tabButton(i, side))
        //: The name a screen reader speaks for a tab's close button
        close->setAccessibleName(tr("Close tab"));
    tabs->setCurrentIndex(i);

    // The field shows the current tab's address: a tab in the background
    // never rewrites it (nor what the user is typing there). A change of the
    // current tab shows the new one's address (current_tab_changed).
    connect(browser, &QWebEngineView::urlChanged, this, [this, browser](const QUrl &url) {
        if (browser == currentView())
            searchBar->setText(url.toString());
    });

    // Tabs to the left may have closed since this one was made, so the tab is
    // looked up by its view, not by the index it was added at. A view that is
    // no longer in the tab widget relabels nothing. A failed load relabels
    // too: the engine then reports a title for its error page.
    connect(browser, &QWebEngineView::loadFinished, this, [this, browser](bool) {
        const int at = tabs->indexOf(browser);
        if (at >= 0) {
            // Setting a tab's text repaints the whole tab bar even when the
            // text stays the same (every reload, say): only a new title
            // relabels.
            const QString title = browser->page()->title();
            if (tabs->tabText(at) != title)
                tabs->setTabText(at, title);
            if (tabs->tabToolTip(at) != title)
                tabs->setTabToolTip(at, title);
        }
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
    QWebEngineView *view = currentView();
    // The address of the tab now in front, empty while it has none, so that
    // Return never loads another tab's address into this one.
    searchBar->setText(view ? view->url().toString() : QString());
    update_title(view);
}

void Zorvapathwick::update_title(QWebEngineView *view)
{
    if (view && view == currentView())
        //: The window title; %1 is the title of the page shown
        setWindowTitle(tr("%1 - Zorva Pathwick").arg(view->page()->title()));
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
    zorva::openToolWindow(mail_window, "mailOpen");
}

QWebEngineView *Zorvapathwick::currentView() const
{
    return qobject_cast<QWebEngineView *>(tabs->currentWidget());
}
