#include "app/mainwindow.h"

#include "app/hubbuttonaccessible.h"
#include "app/infowindows.h"
#include "browser/zorvapathwick.h"
#include "mail/window/zorvamail.h"
#include "notebook/zorvanotebook.h"

#include "common/debugline.h"
#include "common/placewindow.h"
#include "common/siteurls.h"
#include "common/windowopener.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

MainWindow::MainWindow()
{
    setWindowTitle(tr("Zorva HQ"));

    auto *central = new QWidget(this);
    auto *main_layout = new QHBoxLayout(central);
    main_layout->setSpacing(0);
    main_layout->setContentsMargins(0, 0, 0, 0);

    auto *buttons_layout = new QVBoxLayout;
    buttons_layout->setSpacing(0);
    buttons_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->addLayout(buttons_layout);

    const struct {
        const char *label;
        void (MainWindow::*handler)();
    } buttons[] = {
        {QT_TR_NOOP("Notebook"), &MainWindow::notebookOpen},
        {QT_TR_NOOP("Pathwick"), &MainWindow::pathwickOpen},
        {QT_TR_NOOP("Mail"), &MainWindow::mailOpen},
        {QT_TR_NOOP("Patches"), &MainWindow::patchesOpen},
        {QT_TR_NOOP("Credits"), &MainWindow::creditsOpen},
        {QT_TR_NOOP("Exit"), &MainWindow::exitFunc},
    };
    // Each button joins the window's focus chain as it joins the column, so
    // Tab runs down the column from top to bottom.
    for (const auto &b : buttons)
        buttons_layout->addWidget(addButton(tr(b.label), b.handler));
    buttons_layout->addStretch();

    // The home panel has a window of its own in the window system (and only
    // it: set before it has a parent, and keeping its ancestors as they
    // are). The engine's content is composed with OpenGL into the window
    // that holds it; were the panel part of the hub's window, every repaint
    // there (a button hovered, pressed or checked) would compose the whole
    // hub anew, where now the buttons repaint as plain widgets do.
    auto *home = new QWebEngineView;
    home->setAttribute(Qt::WA_DontCreateNativeAncestors);
    home->setAttribute(Qt::WA_NativeWindow);
    home->setMinimumWidth(600);
    main_layout->addWidget(home);

    setCentralWidget(central);
    // Placed once its widgets are built, so that their minimum size counts.
    zorva::placeWindow(this, QRect(250, 200, 1360, 800));

    home->load(zorva::siteRootUrl());
}

QPushButton *MainWindow::addButton(const QString &label, void (MainWindow::*handler)())
{
    // Activated by assistive technology, the button is clicked as by the
    // pointer. It is attached before it has a text or a state: each change
    // of either is reported to assistive technology, which fetches (and
    // keeps) the button's accessible interface.
    auto *button = new QPushButton;
    HubButtonAccessible::attach(button);
    button->setText(label);
    button->setCheckable(true);
    button->setFixedWidth(250);
    button->setMinimumHeight(100);
    button->setStyleSheet(QStringLiteral("padding: 0px;"));
    connect(button, &QPushButton::clicked, this, handler);
    return button;
}

void MainWindow::notebookOpen()
{
    zorva::openToolWindow(notebook_window, "notebookOpen");
}

void MainWindow::pathwickOpen()
{
    zorva::openToolWindow(pathwick_window, "pathwickOpen");
}

void MainWindow::mailOpen()
{
    zorva::openToolWindow(mail_window, "mailOpen");
}

void MainWindow::patchesOpen()
{
    zorva::openToolWindow(patches_window, "patchesOpen");
}

void MainWindow::creditsOpen()
{
    zorva::openToolWindow(credits_window, "creditsOpen");
}

void MainWindow::exitFunc()
{
    zorva::debugLine("exitFunc");
    // Closes this window and does not itself stop the event loop that main() runs.
    close();
}
