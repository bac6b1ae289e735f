#pragma once

#include <QMainWindow>
#include <QPointer>

class QPushButton;
class QWebEngineView;
class ZorvaNoteBook;
class Zorvapathwick;
class ZorvaMail;
class patchesWindow;
class creditsWindow;

// The hub: a column of six buttons beside the home panel, a web view of the
// maker's site. Five buttons open a new tool window each time; Exit closes
// the hub alone.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();

    // Window slots: the last tool window of each kind opened from here.
    // Tool windows are released when the user closes them, so a slot whose
    // window has been closed reads as empty.
    QPointer<ZorvaNoteBook> notebook_window;
    QPointer<Zorvapathwick> pathwick_window;
    QPointer<ZorvaMail> mail_window;
    QPointer<patchesWindow> patches_window;
    QPointer<creditsWindow> credits_window;

public slots:
    void notebookOpen();
    void pathwickOpen();
    void mailOpen();
    void patchesOpen();
    void creditsOpen();
    void exitFunc();

private:
    QPushButton *addButton(const QString &label, void (MainWindow::*handler)());
};
