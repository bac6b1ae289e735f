// The notebook window: its actions, wrapping, title and error boxes, and
// opening, saving and printing through the real dialogs.
#include "notebook/textfile.h"
#include "notebook/zorvanotebook.h"
#include "notebooktestutil.h"

#include "testsupport.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCodec>
#include <QFile>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <cerrno>
#include <optional>

using zorva::test::withModal;

namespace {

// Appended to a QString file name to build an expected title, so "first.txt" + suffix gives
// "first.txt - Zorva Notebook".
const char *const suffix = " - Zorva Notebook";
// The order matters: the dialog tests expect the first entry to be the filter selected at the
// start, and allFilesListsNamesWithoutDot() picks the second by its index.
const QStringList filters{QStringLiteral("Text documents (*.txt)"), QStringLiteral("All files (*)")};

// The expected order of entries in both the File menu and the File toolbar. The lists are compared
// whole, so a new, moved or removed action has to be changed here as well.
const QStringList fileActionTexts{"Open file", "Save", "Save As", "Print"};
const QStringList editActionTexts{"Undo", "Redo", "Cut", "Copy", "Paste", "Select all"};
// Kept out of editActionTexts because the wrap action stands at the end of the Edit menu but has
// no toolbar button. The menu check adds it, the toolbar check does not.
const QString wrapText = QStringLiteral("Wrap text to window");

// Finds one of the window's own actions by its exact text, so "Save" does not match "Save As". A
// text that is not found ends the whole program through qFatal(), which is why callers use the
// result without a null check.
QAction *action(ZorvaNoteBook &nb, const QString &text)
{
    // The search stops at direct children, which leaves out actions owned by the menus and
    // toolbars themselves, such as the action that shows or hides a toolbar.
    for (QAction *a : nb.findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (a->text() == text)
            return a;
    }
    qFatal("no action %s", qPrintable(text));
}

// Turns actions into a list that can be compared in one step. A separator has its own marker, so
// an unexpected one makes the comparison fail in a readable way instead of appearing as an empty
// string.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList result;
    for (QAction *a : actions)
        result << (a->isSeparator() ? QStringLiteral("<separator>") : a->text());
    return result;
}

// Changes the locale codec for the whole process, not for one window. A test that calls this
// affects everything after it until init() or cleanup() puts UTF-8 back. An unknown codec name
// ends the program.
void setLocaleCodec(const QByteArray &name)
{
    QTextCodec *codec = QTextCodec::codecForName(name);
    if (!codec)
        qFatal("no codec %s", name.constData());
    QTextCodec::setCodecForLocale(codec);
}

// Returns false when the call fails, for instance because the path does not exist. cleanup()
// relies on that being harmless, since few tests create the directory it names.
bool chmodPath(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Ends a modal window as if the user had backed out. A QDialog is rejected, so that an exec() on
// it returns Rejected; another kind of widget is just closed. The signature lets it serve directly
// as a withModal() handler.
void cancel(QWidget *modal)
{
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

// Closes a dialog that a failed check left open, so that the call that
// opened it returns and the test reports the failure instead of hanging.
struct CloseIfOpen
{
    // Not owned. The widget must outlive the guard, which holds here because the guard lives
    // inside the handler, while the call that opened the dialog has not yet returned.
    QWidget *modal;
    // QVERIFY and QCOMPARE leave the function with a plain return, so a destructor is what still
    // runs after a failed check. After a successful accept() the dialog is already hidden and
    // nothing happens, which also makes nested guards on one dialog harmless.
    ~CloseIfOpen()
    {
        if (modal->isVisible())
            cancel(modal);
    }
};

// Types `path` into the file dialog `modal` (its directory, then the name
// in the name field, as a user would) and accepts it. The name goes into
// the field directly: selectFile() leaves the field alone while it has the
// keyboard focus, which depends on the window system's timing.
void choose(QWidget *modal, const QString &path)
{
    // A failed check below returns from choose() alone. Qt Test records the failure, the guard
    // closes the dialog, and the test that opened it carries on from there.
    CloseIfOpen guard{modal};
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    QVERIFY2(dialog, modal->metaObject()->className());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    const QFileInfo info(path);
    // The name field gets a bare file name, which the dialog resolves against its current
    // directory. A path such as /tmp/x/saved.txt is therefore split into /tmp/x and saved.txt, and
    // the directory is set before accept().
    dialog->setDirectory(info.absolutePath());
    name->setText(info.fileName());
    // QFileDialog::accept() is protected; through QDialog it is the same call.
    static_cast<QDialog *>(dialog)->accept();
    // accept() can return with the dialog still open, for example when it refuses a name. Checking
    // visibility turns that into a failure that names the path.
    QVERIFY2(!dialog->isVisible(), qPrintable("the dialog did not take " + path));
}

// Looks for each fragment anywhere in the text, in no particular order, and stops at the first one
// missing. The failure message carries the full text, so a changed wording can be seen at once.
void expectFragments(const QString &text, const QStringList &fragments)
{
    for (const QString &f : fragments)
        QVERIFY2(text.contains(f), qPrintable(text + " -- lacks: " + f));
}

// What a failing operation must leave as it was.
struct WindowState
{
    QString text;
    QString path;
    QString title;
    // Part of the state because setPlainText() clears the undo history. An operation that failed
    // but put the same text back would pass a comparison of text alone and still have lost the
    // user's undo steps.
    bool undo;

    static WindowState of(ZorvaNoteBook &nb)
    {
        // Aggregate initialisation, so the values must stay in the order in which the members are
        // declared. Text, path and title are all strings, and the compiler would not notice two of
        // them swapped.
        return {nb.editor->toPlainText(), nb.path, nb.windowTitle(),
                nb.editor->document()->isUndoAvailable()};
    }
    // QCOMPARE uses this operator. A member added to the struct must be added here, in of() and in
    // describe(), or a change in it goes unnoticed.
    bool operator==(const WindowState &o) const
    {
        return text == o.text && path == o.path && title == o.title && undo == o.undo;
    }
};

char *describe(const WindowState &s)
{
    // QTest::toString() returns a heap copy that the comparison code of Qt Test frees, so it must
    // not be kept. The three strings go in with one arg() call; the flag needs a second one and
    // prints as 1 or 0.
    return QTest::toString(QStringLiteral("text=%1 path=%2 title=%3 undo=%4")
                                   .arg(s.text, s.path, s.title)
                                   .arg(s.undo));
}

} // namespace

namespace QTest {
// Makes a failed QCOMPARE of two WindowState values print their contents. The specialization has
// to come before the first such comparison, and it forwards to describe() because it cannot itself
// stand in the unnamed namespace.
template <>
char *toString(const WindowState &s)
{
    return describe(s);
}
} // namespace QTest

// Qt Test runs the private slots as test functions in the order of declaration. A slot ending in
// _data fills the table for the function of the same name, which then runs once per row. init()
// and cleanup() surround each of those runs, so rows share neither files nor a window.
class TestNotebook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newNotebook();
    void actions_data();
    void actions();
    void menusAndToolbars();
    void editActions_data();
    void editActions();
    void wrapToggle();
    void wrapFollowsEditorNotCheckMark();
    void title_data();
    void title();
    void errorBoxes();
    void independentNotebooks();

    void openDialog();
    void allFilesListsNamesWithoutDot();
    void openCases_data();
    void openCases();

    void saveDialog();
    void saveAsThenSave();
    void saveAsReplacesAfterConfirmation();
    void failedSaveAsKeepsFormerPath_data();
    void failedSaveAsKeepsFormerPath();
    void saveFailures_data();
    void saveFailures();
    void saveTargets_data();
    void saveTargets();
    void savedBytes_data();
    void savedBytes();
    void openedAndSavedUnchanged();
    void nameWithoutExtension();
    void crlfFileSavedWithLf();
    void savedWithANotice();

    void printToPdf();

private:
    // Optional so that each run can create a fresh directory and delete it at a known moment.
    // Resetting it removes the directory with its contents.
    std::optional<QTemporaryDir> m_dir;
    // Only joins the names; nothing is created on disk. It dereferences m_dir, so it may be used
    // only between init() and the reset at the end of cleanup().
    QString file(const QString &name) const { return m_dir->filePath(name); }
};

void TestNotebook::init()
{
    setLocaleCodec("UTF-8");
    m_dir.emplace();
    // When this check fails, Qt Test skips the test function, so the tests themselves can use
    // file() without checking the directory.
    QVERIFY(m_dir->isValid());
}

void TestNotebook::cleanup()
{
    setLocaleCodec("UTF-8");
    // Leave nothing modal behind for the next test.
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) {
        // The loop is limited to ten rounds, so a window that refuses to close cannot hang the
        // run. Events are processed after each attempt, so that the closing takes effect before
        // the next active modal window is looked up.
        cancel(QApplication::activeModalWidget());
        QCoreApplication::processEvents();
    }
    // Read-only directories must be writable again to be removed.
    chmodPath(file(QStringLiteral("locked")), 0755);
    m_dir.reset();
}

void TestNotebook::newNotebook()
{
    ZorvaNoteBook nb;

    // The constructor shows the window itself, as a top-level window.
    QVERIFY(nb.isVisible());
    QVERIFY(nb.isWindow());
    QCOMPARE(nb.parentWidget(), nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(&nb));
    // geometry() leaves out the window frame, so these are the position and size of the client
    // area, whatever decoration the window manager adds.
    QCOMPARE(nb.geometry(), QRect(100, 100, 600, 400));

    QCOMPARE(nb.windowTitle(), QStringLiteral("Untitled - Zorva Notebook"));
    QVERIFY(nb.path.isEmpty());
    QCOMPARE(nb.statusBar(), nb.status);

    QVERIFY(nb.editor);
    QVERIFY(nb.editor->toPlainText().isEmpty());
    auto *layout = qobject_cast<QVBoxLayout *>(nb.centralWidget()->layout());
    QVERIFY(layout);
    QCOMPARE(layout->count(), 1);
    QCOMPARE(layout->itemAt(0)->widget(), nb.editor);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Compared with the font the system reports, not with a fixed name, because the fixed-width
    // family differs from one machine to another.
    QCOMPARE(nb.editor->font().family(), fixed.family());
    QCOMPARE(nb.editor->font().pointSize(), 12);

    QCOMPARE(nb.editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(nb.editor->isUndoRedoEnabled());
    QVERIFY(!nb.editor->isReadOnly());
}

void TestNotebook::actions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    // Stands for three expectations that hold together for the wrap action alone: it can be
    // checked, it is checked at the start, and it has no toolbar button.
    QTest::addColumn<bool>("checkable");

    QTest::newRow("open") << "Open file" << "Open file" << false;
    QTest::newRow("save") << "Save" << "Save current page" << false;
    QTest::newRow("saveas") << "Save As" << "Save current page to specified file" << false;
    QTest::newRow("print") << "Print" << "Print current page" << false;
    QTest::newRow("undo") << "Undo" << "Undo last change" << false;
    QTest::newRow("redo") << "Redo" << "Redo last change" << false;
    QTest::newRow("cut") << "Cut" << "Cut selected text" << false;
    QTest::newRow("copy") << "Copy" << "Copy selected text" << false;
    QTest::newRow("paste") << "Paste" << "Paste from clipboard" << false;
    QTest::newRow("select") << "Select all" << "Select all text" << false;
    QTest::newRow("wrap") << "Wrap text to window" << "Check to wrap text to window" << true;
}

void TestNotebook::actions()
{
    QFETCH(QString, text);
    QFETCH(QString, tip);
    QFETCH(bool, checkable);

    ZorvaNoteBook nb;
    // The window puts the same QAction object into its menu and its toolbar. The test can
    // therefore look for this pointer in both places instead of comparing texts.
    QAction *a = action(nb, text);
    QCOMPARE(a->statusTip(), tip);
    QVERIFY(a->shortcut().isEmpty());
    QVERIFY(a->icon().isNull());
    QVERIFY(a->isEnabled());
    QCOMPARE(a->isCheckable(), checkable);
    QCOMPARE(a->isChecked(), checkable);

    QVERIFY(QTest::qWaitForWindowExposed(&nb));
    QVERIFY(nb.status->currentMessage().isEmpty());

    // The tip shows in the window's status bar while the pointer rests on
    // the action's menu entry ...
    QMenu *menu = nullptr;
    for (QAction *entry : nb.menuBar()->actions()) {
        if (entry->menu() && entry->menu()->actions().contains(a))
            menu = entry->menu();
    }
    QVERIFY(menu);
    // popup() returns at once, whereas exec() would hold the test until the menu closed.
    menu->popup(nb.mapToGlobal(QPoint(40, 40)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // Moves of the pointer as the window system reports them (not a warp
    // of the real pointer, whose events arrive when they will). A menu
    // takes no notice of the first move after it opens.
    const QRect entry = menu->actionGeometry(a);
    // Both points lie inside the entry: for one 100 pixels wide, the first is 25 pixels left of
    // the centre. The menu must already be on screen, as windowHandle() is null before the native
    // window exists.
    QTest::mouseMove(menu->windowHandle(), entry.center() - QPoint(entry.width() / 4, 0));
    QTest::mouseMove(menu->windowHandle(), entry.center());
    // The message arrives through events, so the comparison is repeated while the event loop runs,
    // until it matches or times out.
    QTRY_COMPARE(nb.status->currentMessage(), tip);
    menu->hide();
    // Without this, a message left over from the menu could satisfy the toolbar check below, since
    // both expect the same tip.
    nb.status->clearMessage();

    // ... and on its toolbar button, and goes when the pointer leaves.
    QToolButton *button = nullptr;
    for (QToolBar *toolbar : nb.findChildren<QToolBar *>()) {
        if (toolbar->actions().contains(a))
            button = qobject_cast<QToolButton *>(toolbar->widgetForAction(a));
    }
    if (!checkable) {
        QVERIFY(button);
        QTest::mouseMove(button, button->rect().center());
        QTRY_COMPARE(nb.status->currentMessage(), tip);
        // Moving to the editor makes the pointer leave the button, and that is what takes the tip
        // away.
        QTest::mouseMove(nb.editor, nb.editor->rect().center());
        QTRY_VERIFY(nb.status->currentMessage().isEmpty());
    } else {
        QVERIFY(!button);
    }
}

void TestNotebook::menusAndToolbars()
{
    ZorvaNoteBook nb;
    QVERIFY(QTest::qWaitForWindowExposed(&nb));

    const QList<QAction *> bar = nb.menuBar()->actions();
    QCOMPARE(texts(bar), (QStringList{"&File", "&Edit"}));
    QCOMPARE(texts(bar.at(0)->menu()->actions()), fileActionTexts);
    QCOMPARE(texts(bar.at(1)->menu()->actions()), editActionTexts + QStringList{wrapText});

    const QList<QToolBar *> toolbars = nb.findChildren<QToolBar *>();
    QCOMPARE(toolbars.size(), 2);
    // The order in which findChildren() returns the toolbars is not relied on. If neither has the
    // title "File", the second is taken and the title check below fails.
    QToolBar *fileBar = toolbars.at(0)->windowTitle() == "File" ? toolbars.at(0) : toolbars.at(1);
    QToolBar *editBar = fileBar == toolbars.at(0) ? toolbars.at(1) : toolbars.at(0);
    QCOMPARE(fileBar->windowTitle(), QStringLiteral("File"));
    QCOMPARE(editBar->windowTitle(), QStringLiteral("Edit"));
    QCOMPARE(texts(fileBar->actions()), fileActionTexts);
    QCOMPARE(texts(editBar->actions()), editActionTexts);

    // Side by side in the top area, File first.
    QCOMPARE(nb.toolBarArea(fileBar), Qt::TopToolBarArea);
    QCOMPARE(nb.toolBarArea(editBar), Qt::TopToolBarArea);
    // Equal y and a smaller x mean one row with File on the left. The positions are meaningful
    // only after layout, hence the wait for exposure at the start.
    QCOMPARE(fileBar->y(), editBar->y());
    QVERIFY(fileBar->x() < editBar->x());

    // Without icons the buttons show the actions' texts.
    for (QToolBar *toolbar : {fileBar, editBar}) {
        for (QAction *a : toolbar->actions()) {
            auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(a));
            QVERIFY(button);
            QCOMPARE(button->text(), a->text());
            QVERIFY(button->isVisible());
        }
    }

    // The window's toolbar menu lists the two under their titles.
    std::unique_ptr<QMenu> popup(nb.createPopupMenu());
    // createPopupMenu() hands the menu to its caller, so the unique_ptr is what deletes it.
    QVERIFY(popup);
    // Only the first two entries are compared, which leaves room for others after them.
    QCOMPARE(texts(popup->actions()).mid(0, 2), (QStringList{"File", "Edit"}));
}

void TestNotebook::editActions_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("undoFirst");
    // A start of -1 means no selection is made. Otherwise the two positions are the anchor and the
    // cursor, so 0 and 6 in "hello world" select "hello " with its space, and cutting leaves
    // "world".
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<QString>("actionText");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("clipboard");

    // Must equal the text editActions() puts on the clipboard beforehand. A row that expects this
    // value states that the action left the clipboard alone.
    const QString before = QStringLiteral("clipboard before");
    QTest::newRow("undo, empty history") << "abc" << "" << false << -1 << -1 << "Undo" << "abc" << before;
    // The initial text is not part of the undo history, while the typed "de" is, as one step. Undo
    // therefore takes "abcde" back to "abc", not to an empty document.
    QTest::newRow("undo typing") << "abc" << "de" << false << -1 << -1 << "Undo" << "abc" << before;
    QTest::newRow("redo") << "abc" << "de" << true << -1 << -1 << "Redo" << "abcde" << before;
    QTest::newRow("cut") << "hello world" << "" << false << 0 << 6 << "Cut" << "world" << "hello ";
    QTest::newRow("cut, no selection") << "hello" << "" << false << -1 << -1 << "Cut" << "hello" << before;
    QTest::newRow("copy") << "hello world" << "" << false << 6 << 11 << "Copy" << "hello world" << "world";
    QTest::newRow("copy, no selection") << "hello" << "" << false << -1 << -1 << "Copy" << "hello" << before;
    QTest::newRow("paste") << "ab" << "" << false << -1 << -1 << "Paste" << "ab" + before << before;
}

void TestNotebook::editActions()
{
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(bool, undoFirst);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(QString, actionText);
    QFETCH(QString, expected);
    QFETCH(QString, clipboard);

    QApplication::clipboard()->setText(QStringLiteral("clipboard before"));
    ZorvaNoteBook nb;
    // setPlainText() clears the undo history and leaves the cursor at the start. Without the move
    // to the end, the typed and pasted text would land before the initial text.
    nb.editor->setPlainText(initial);
    nb.editor->moveCursor(QTextCursor::End);
    if (!typed.isEmpty())
        QTest::keyClicks(nb.editor, typed);
    if (undoFirst)
        nb.editor->undo();
    if (selStart >= 0) {
        QTextCursor c = nb.editor->textCursor();
        // The first call drops any selection and sets the anchor; the second moves only the
        // cursor, and the selection lies between the two.
        c.setPosition(selStart);
        c.setPosition(selEnd, QTextCursor::KeepAnchor);
        nb.editor->setTextCursor(c);
    }

    action(nb, actionText)->trigger();

    QCOMPARE(nb.editor->toPlainText(), expected);
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    // Actions stay enabled even when they have nothing to do, as with Undo on an empty history or
    // Cut without a selection.
    for (QAction *a : nb.findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
}

void TestNotebook::wrapToggle()
{
    ZorvaNoteBook nb;
    QVERIFY(QTest::qWaitForWindowExposed(&nb));
    // There is no newline, so the text is a single block. A word of 400 letters is far wider than
    // the 600-pixel window: with wrapping on, the block needs several screen lines, and with
    // wrapping off exactly one.
    nb.editor->setPlainText(QString(400, QLatin1Char('w')) + QStringLiteral(" tail"));
    QAction *wrap = action(nb, wrapText);
    // Counts the screen lines of the first block. Pending events are processed first, because a
    // change of wrap mode or text may not have reached the layout yet.
    auto screenLines = [&] {
        QCoreApplication::processEvents();
        return nb.editor->document()->firstBlock().layout()->lineCount();
    };

    QVERIFY(wrap->isChecked());
    QVERIFY(screenLines() > 1);

    // trigger() acts like a click: it flips the check mark and then runs the connected slot.
    // Editor and mark should therefore change together.
    wrap->trigger();
    QCOMPARE(nb.editor->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(!wrap->isChecked());
    QCOMPARE(screenLines(), 1);

    wrap->trigger();
    QCOMPARE(nb.editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(wrap->isChecked());
    QVERIFY(screenLines() > 1);
}

void TestNotebook::wrapFollowsEditorNotCheckMark()
{
    ZorvaNoteBook nb;
    // Changes the editor behind the action's back, so the mark still says "wrapped" while the
    // editor does not wrap. Calling the slot directly leaves the mark alone, so the right result
    // can come only from reading the editor's own mode.
    nb.editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    nb.edit_toggle_wrap();
    QCOMPARE(nb.editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    nb.edit_toggle_wrap();
    QCOMPARE(nb.editor->lineWrapMode(), QPlainTextEdit::NoWrap);
}

void TestNotebook::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    // None of these paths needs to exist, as the title is made from the string alone. It shows the
    // last component in full: /srv/v1.2/notes gives "notes", undisturbed by the dot in the
    // directory, and an empty path gives "Untitled".
    QTest::newRow("untitled") << QString() << "Untitled - Zorva Notebook";
    QTest::newRow("absolute") << "/home/someone/letters/letter.txt" << "letter.txt - Zorva Notebook";
    QTest::newRow("dotted directory") << "/srv/v1.2/notes" << "notes - Zorva Notebook";
    QTest::newRow("relative") << "drafts/plan.md" << "plan.md - Zorva Notebook";
    QTest::newRow("bare name") << "todo.txt" << "todo.txt - Zorva Notebook";
}

void TestNotebook::title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);

    ZorvaNoteBook nb;
    // Sets the member directly, without loading or saving, so nothing but update_title() can
    // produce the new title.
    nb.path = path;
    nb.update_title();
    QCOMPARE(nb.windowTitle(), title);

    // Editing never changes it.
    QTest::keyClicks(nb.editor, QStringLiteral("typed"));
    QCOMPARE(nb.windowTitle(), title);
}

void TestNotebook::errorBoxes()
{
    ZorvaNoteBook nb;

    // Were a box run with exec(), each call would not return until this
    // guard closed its box.
    bool blocked = false;
    QTimer guard;
    // The timer can fire only while an event loop runs. Calls that return at once never start one,
    // so the flag stays false; an exec() inside dialog_critical() would run its own loop, and the
    // timer would go off there after two seconds.
    guard.setInterval(2000);
    connect(&guard, &QTimer::timeout, [&] {
        blocked = true;
        for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
            cancel(QApplication::activeModalWidget());
    });
    guard.start();
    nb.dialog_critical(QStringLiteral("first failure"));
    // The second text contains markup characters, which must come through untouched. A box that
    // guessed the format could take it for rich text and hide the tags.
    nb.dialog_critical(QStringLiteral("second <b>failure</b> & more"));
    guard.stop();
    QVERIFY(!blocked);

    const QList<QMessageBox *> boxes = nbtest::visibleBoxes(&nb);
    // Both boxes are open at once: the second call neither replaces the first box nor waits for
    // it. The checks that follow expect them in the order in which they were opened.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0)->text(), QStringLiteral("first failure"));
    QCOMPARE(boxes.at(1)->text(), QStringLiteral("second <b>failure</b> & more"));
    for (QMessageBox *box : boxes) {
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->parentWidget(), &nb);
        QVERIFY(box->windowTitle().isEmpty());
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        // Descriptions hold file names; they are shown as written.
        QCOMPARE(box->textFormat(), Qt::PlainText);
    }

    // A box that the user closes is released.
    QPointer<QMessageBox> first = boxes.at(0);
    first->close();
    // A box released with deleteLater() is destroyed only when its deferred-delete event is
    // handled, and no event loop runs here. Sending these events by hand makes the QPointer turn
    // null now. After this, the first pointer in the list of boxes dangles and must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QCOMPARE(nbtest::takeBoxTexts(&nb), QStringList{"second <b>failure</b> & more"});
}

void TestNotebook::independentNotebooks()
{
    const QString path = file(QStringLiteral("first.txt"));
    QVERIFY(nbtest::writeBytes(path, "first's text"));

    ZorvaNoteBook first;
    first._load_from_path(path);
    // Gives the first window a wrap state that differs from the default. State shared between
    // windows would then show up in the second one.
    action(first, wrapText)->trigger();

    ZorvaNoteBook second;
    QVERIFY(second.editor->toPlainText().isEmpty());
    QVERIFY(second.path.isEmpty());
    QCOMPARE(second.windowTitle(), QStringLiteral("Untitled - Zorva Notebook"));
    QCOMPARE(second.editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(action(second, wrapText)->isChecked());

    second.editor->setPlainText(QStringLiteral("other"));
    QCOMPARE(first.editor->toPlainText(), QStringLiteral("first's text"));
    QCOMPARE(first.path, path);
    QCOMPARE(first.windowTitle(), QStringLiteral("first.txt") + suffix);
    QCOMPARE(first.editor->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(!action(first, wrapText)->isChecked());
}

void TestNotebook::openDialog()
{
    ZorvaNoteBook nb;
    QTest::keyClicks(nb.editor, QStringLiteral("unsaved"));
    const WindowState before = WindowState::of(nb);

    QString caption;
    QStringList nameFilters;
    QString selectedFilter;
    QWidget *parent = nullptr;
    // This and the next value start as the opposite of what is expected, so the checks below
    // cannot pass unless the handler really read the dialog.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptSave;
    const bool shown = withModal([&] { action(nb, "Open file")->trigger(); },
                                 [&](QWidget *modal) {
                                     auto *dialog = qobject_cast<QFileDialog *>(modal);
                                     // The properties are copied out here and compared after the
                                     // dialog has closed. A check that failed inside the handler
                                     // would return early and skip the cancel() below.
                                     if (dialog) {
                                         caption = dialog->windowTitle();
                                         nameFilters = dialog->nameFilters();
                                         selectedFilter = dialog->selectedNameFilter();
                                         parent = dialog->parentWidget();
                                         mode = dialog->fileMode();
                                         acceptMode = dialog->acceptMode();
                                     }
                                     // Outside the condition, so that a modal window of an
                                     // unexpected kind is closed too and the triggered action can
                                     // return.
                                     cancel(modal);
                                 });
    QVERIFY(shown);
    QCOMPARE(caption, QStringLiteral("Open file"));
    QCOMPARE(nameFilters, filters);
    QCOMPARE(selectedFilter, filters.first());
    QCOMPARE(parent, &nb);
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QCOMPARE(acceptMode, QFileDialog::AcceptOpen);

    // Cancelling changes nothing.
    QCOMPARE(WindowState::of(nb), before);
    QVERIFY(nbtest::visibleBoxes(&nb).isEmpty());
}

// A name without a dot is a document too: with the second filter chosen
// the open dialog lists it.
void TestNotebook::allFilesListsNamesWithoutDot()
{
    QVERIFY(nbtest::writeBytes(file(QStringLiteral("README")), "read me\n"));
    QVERIFY(nbtest::writeBytes(file(QStringLiteral("notes.txt")), "notes\n"));
    ZorvaNoteBook nb;
    QStringList listed;
    QVERIFY(withModal([&] { action(nb, "Open file")->trigger(); }, [&](QWidget *modal) {
        CloseIfOpen guard{modal};
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        dialog->setDirectory(m_dir->path());
        dialog->selectNameFilter(filters.at(1));
        QCOMPARE(dialog->selectedNameFilter(), filters.at(1));
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(view);
        // The dialog's model reads the directory in the background.
        auto names = [&] {
            QStringList shown;
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                const QModelIndex index = view->model()->index(row, 0, root);
                // The model may keep entries that the filter rejects and merely disable them.
                // Counting the enabled, visible rows gives the names a user could really pick.
                if (!view->isRowHidden(row) && (view->model()->flags(index) & Qt::ItemIsEnabled))
                    shown << index.data().toString();
            }
            return shown;
        };
        // Waits up to five seconds for notes.txt, a name that either filter would let through.
        // Waiting for README itself would turn a filter that drops it into a timeout, without the
        // list of names that the later check prints.
        QTRY_VERIFY_WITH_TIMEOUT(names().contains(QStringLiteral("notes.txt")), 5000);
        listed = names();
        choose(modal, file(QStringLiteral("README")));
    }));
    QVERIFY2(listed.contains(QStringLiteral("README")), qPrintable(listed.join(", ")));
    QCOMPARE(nb.path, file(QStringLiteral("README")));
    QCOMPARE(nb.editor->toPlainText(), QStringLiteral("read me\n"));
}

// What stands at the chosen path when the notebook tries to read it. The data table stores the
// values as int, which Qt's meta-type system can carry without registering the enum.
enum OpenTarget { RegularFile, UnreadableFile, MissingFile, Directory, ParentIsFile };

void TestNotebook::openCases_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    // The number of text blocks, one more than the number of line ends: "one\rtwo\r" gives 3
    // because the last block is empty, and an empty file still gives 1. Rows that fail hold 0,
    // which is not compared.
    QTest::addColumn<int>("lines");
    QTest::addColumn<QStringList>("fragments");

    const QByteArray utf8("UTF-8");
    QTest::newRow("CR LF") << int(RegularFile) << QByteArray("one\r\ntwo\r\nthree") << utf8 << true
                           << "one\ntwo\nthree" << 3 << QStringList();
    QTest::newRow("lone CR") << int(RegularFile) << QByteArray("one\rtwo\r") << utf8 << true
                             << "one\ntwo\n" << 3 << QStringList();
    QTest::newRow("empty file") << int(RegularFile) << QByteArray() << utf8 << true << QString() << 1
                                << QStringList();
    QTest::newRow("UTF-8 text") << int(RegularFile) << QByteArray("gr\xc3\xbc\xc3\x9f\n") << utf8
                                << true << QString::fromUtf8("gr\xc3\xbc\xc3\x9f\n") << 2
                                << QStringList();
    QTest::newRow("Latin-1 locale") << int(RegularFile) << QByteArray("caf\xe9") << QByteArray("ISO-8859-1")
                                    << true << QString::fromUtf8("caf\xc3\xa9") << 1 << QStringList();

    QTest::newRow("missing") << int(MissingFile) << QByteArray() << utf8 << false << QString() << 0
                             << QStringList{"No such file or directory"};
    QTest::newRow("unreadable") << int(UnreadableFile) << QByteArray("secret") << utf8 << false
                                << QString() << 0 << QStringList{"Permission denied", "(errno 13)"};
    QTest::newRow("directory") << int(Directory) << QByteArray() << utf8 << false << QString() << 0
                               << QStringList{"Is a directory"};
    QTest::newRow("parent is a file") << int(ParentIsFile) << QByteArray() << utf8 << false
                                      << QString() << 0 << QStringList{"Not a directory"};
    QTest::newRow("invalid UTF-8") << int(RegularFile) << QByteArray("fine\nbroken \xff") << utf8
                                   << false << QString() << 0
                                   << QStringList{"0xFF", "UTF-8", "line 2, column 8"};
    QTest::newRow("invalid US-ASCII") << int(RegularFile) << QByteArray("caf\xe9") << QByteArray("US-ASCII")
                                      << false << QString() << 0
                                      << QStringList{"0xE9", "US-ASCII", "column 4"};
}

void TestNotebook::openCases()
{
    QFETCH(int, target);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, codec);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(QStringList, fragments);

    setLocaleCodec(codec);

    // A named document with unsaved edits in its undo history, so that a
    // failure has something to keep.
    const QString earlier = file(QStringLiteral("earlier.txt"));
    QVERIFY(nbtest::writeBytes(earlier, "earlier"));
    ZorvaNoteBook nb;
    nb._load_from_path(earlier);
    // setPlainText() and loading leave no undo steps, so the edit is made with key presses. That
    // gives the failure rows a history that could be lost.
    nb.editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(nb.editor, QStringLiteral(" edited"));
    const WindowState before = WindowState::of(nb);
    QVERIFY(before.undo);

    QString path = file(QStringLiteral("chosen.txt"));
    // While it exists, permission bits apply even to a root user, who could otherwise read a file
    // of mode 0. It stays empty for the rows that do not depend on permissions.
    std::optional<nbtest::PermissionBitsApply> permissions;
    switch (target) {
    case RegularFile:
        QVERIFY(nbtest::writeBytes(path, bytes));
        break;
    case UnreadableFile:
        QVERIFY(nbtest::writeBytes(path, bytes));
        QVERIFY(chmodPath(path, 0));
        permissions.emplace();
        if (!permissions->active())
            QSKIP("cannot make root obey permission bits here");
        break;
    case MissingFile:
        break;
    case Directory:
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("chosen.txt")));
        break;
    case ParentIsFile:
        QVERIFY(nbtest::writeBytes(path, "x"));
        // The path now leads through a regular file as if that were a directory, which the system
        // reports as "Not a directory".
        path += QStringLiteral("/inner.txt");
        break;
    }

    if (target == RegularFile || target == UnreadableFile) {
        QVERIFY(withModal([&] { action(nb, "Open file")->trigger(); },
                          [&](QWidget *modal) { choose(modal, path); }));
    } else {
        // The dialog offers only existing files; these arise when a file
        // goes away or changes between choosing and reading.
        nb._load_from_path(path);
    }
    permissions.reset();

    const QStringList boxes = nbtest::takeBoxTexts(&nb);
    if (ok) {
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
        QCOMPARE(nb.path, path);
        QCOMPARE(nb.editor->toPlainText(), text);
        QCOMPARE(nb.editor->document()->blockCount(), lines);
        QCOMPARE(nb.windowTitle(), QFileInfo(path).fileName() + suffix);
        // Loading starts a new history. The earlier " edited" must not be reachable, or Undo would
        // bring the previous document's text back under the new file's name.
        QVERIFY(!nb.editor->document()->isUndoAvailable());
        QVERIFY(!nb.editor->document()->isRedoAvailable());
        action(nb, "Undo")->trigger();
        QCOMPARE(nb.editor->toPlainText(), text);
    } else {
        QCOMPARE(boxes.size(), 1);
        expectFragments(boxes.first(), fragments + QStringList{QDir::toNativeSeparators(path)});
        // One comparison covers text, path, title and undo history: a failed open leaves the
        // former document as if nothing had been tried.
        QCOMPARE(WindowState::of(nb), before);
    }
}

void TestNotebook::saveDialog()
{
    ZorvaNoteBook nb;
    nb.editor->setPlainText(QStringLiteral("text"));

    QString caption;
    QStringList nameFilters;
    QString selectedFilter;
    QWidget *parent = nullptr;
    // Starts as the wrong answer, like the flag below it, so that a handler that never ran cannot
    // look like a pass.
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    bool confirms = false;
    // "Save" on an untitled document is "Save As".
    const bool shown = withModal([&] { action(nb, "Save")->trigger(); }, [&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (dialog) {
            caption = dialog->windowTitle();
            nameFilters = dialog->nameFilters();
            selectedFilter = dialog->selectedNameFilter();
            parent = dialog->parentWidget();
            acceptMode = dialog->acceptMode();
            confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        }
        cancel(modal);
    });
    QVERIFY(shown);
    QCOMPARE(caption, QStringLiteral("Save file"));
    QCOMPARE(nameFilters, filters);
    QCOMPARE(selectedFilter, filters.first());
    QCOMPARE(parent, &nb);
    QCOMPARE(acceptMode, QFileDialog::AcceptSave);
    QVERIFY(confirms);

    // Cancelled: still untitled.
    QVERIFY(nb.path.isEmpty());
    QCOMPARE(nb.windowTitle(), QStringLiteral("Untitled - Zorva Notebook"));

    // Cancelling "Save As" on a named document keeps its path.
    const QString named = file(QStringLiteral("named.txt"));
    // Saving directly is a short way to a named document, without going through the dialog.
    nb._save_to_path(named);
    QCOMPARE(nb.path, named);
    QVERIFY(withModal([&] { action(nb, "Save As")->trigger(); }, cancel));
    QCOMPARE(nb.path, named);
    QCOMPARE(nb.windowTitle(), QStringLiteral("named.txt") + suffix);
    QVERIFY(nbtest::visibleBoxes(&nb).isEmpty());
}

void TestNotebook::saveAsThenSave()
{
    ZorvaNoteBook nb;
    nb.editor->moveCursor(QTextCursor::End);
    // Typed rather than set, because the later check needs an undo history that saving could have
    // destroyed.
    QTest::keyClicks(nb.editor, QStringLiteral("first"));
    const QString target = file(QStringLiteral("saved.txt"));

    QVERIFY(withModal([&] { action(nb, "Save As")->trigger(); },
                      [&](QWidget *modal) { choose(modal, target); }));
    QCOMPARE(nbtest::readBytes(target), QByteArray("first"));
    QCOMPARE(nb.path, target);
    QCOMPARE(nb.windowTitle(), QStringLiteral("saved.txt") + suffix);
    // Saving leaves the text and its undo history alone.
    QCOMPARE(nb.editor->toPlainText(), QStringLiteral("first"));
    QVERIFY(nb.editor->document()->isUndoAvailable());

    // Now "Save" writes to that path and shows no dialog.
    QTest::keyClicks(nb.editor, QStringLiteral(" and second"));
    QString unexpected;
    // The result of withModal() is not checked, since no dialog is expected. If one does appear,
    // the handler notes its title and cancels it, so the test fails with that title instead of
    // waiting.
    withModal([&] { action(nb, "Save")->trigger(); },
              [&](QWidget *modal) {
                  unexpected = modal->windowTitle();
                  cancel(modal);
              },
              500);
    QVERIFY2(unexpected.isNull(), qPrintable(unexpected));
    QCOMPARE(nbtest::readBytes(target), QByteArray("first and second"));
    QCOMPARE(nb.path, target);
    QVERIFY(nbtest::visibleBoxes(&nb).isEmpty());
}

void TestNotebook::saveAsReplacesAfterConfirmation()
{
    const QString target = file(QStringLiteral("existing.txt"));
    QVERIFY(nbtest::writeBytes(target, "old content"));
    ZorvaNoteBook nb;
    nb.editor->setPlainText(QStringLiteral("new content"));

    QString question;
    QVERIFY(withModal([&] { action(nb, "Save As")->trigger(); }, [&](QWidget *modal) {
        // The dialog asks before replacing a file, from inside accept().
        nbtest::answerNextBox(modal, QMessageBox::Yes, &question);
        // The answer has to be arranged before this call. The question runs inside accept(), which
        // does not return until the question is answered, so code placed after it would come too
        // late.
        choose(modal, target);
    }));
    QVERIFY2(question.contains(QStringLiteral("existing.txt")), qPrintable(question));
    QCOMPARE(nbtest::readBytes(target), QByteArray("new content"));
    QCOMPARE(nb.path, target);
}

void TestNotebook::failedSaveAsKeepsFormerPath_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("named document") << true;
    QTest::newRow("untitled document") << false;
}

void TestNotebook::failedSaveAsKeepsFormerPath()
{
    QFETCH(bool, named);

    ZorvaNoteBook nb;
    nb.editor->setPlainText(QStringLiteral("version one"));
    // Stays empty for the untitled row, so the path comparison further down serves both rows
    // without a branch.
    QString former;
    if (named) {
        former = file(QStringLiteral("former.txt"));
        nb._save_to_path(former);
        QCOMPARE(nb.path, former);
    }
    const QString titleBefore = nb.windowTitle();

    const QString locked = file(QStringLiteral("locked"));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("locked")));
    // Mode 0555 lets the directory be entered and listed but refuses new entries, so creating
    // new.txt fails with errno 13. cleanup() gives the write permission back.
    QVERIFY(chmodPath(locked, 0555));
    {
        // The inner scope ends the effect of the permission bits before the second save, which is
        // meant to succeed for the named document.
        nbtest::PermissionBitsApply permissions;
        if (!permissions.active())
            QSKIP("cannot make root obey permission bits here");
        QVERIFY(withModal([&] { action(nb, "Save As")->trigger(); },
                          [&](QWidget *modal) { choose(modal, locked + "/new.txt"); }));
    }
    const QStringList boxes = nbtest::takeBoxTexts(&nb);
    QCOMPARE(boxes.size(), 1);
    expectFragments(boxes.first(), {"Permission denied (errno 13)", locked + "/new.txt"});
    QCOMPARE(nb.path, former);
    QCOMPARE(nb.windowTitle(), titleBefore);

    nb.editor->setPlainText(QStringLiteral("version two"));
    QString dialogTitle;
    // Shows which path the window kept. A named document must be written to its former file
    // without a dialog; an untitled one must ask for a name again instead of going to the path
    // that failed.
    withModal([&] { action(nb, "Save")->trigger(); },
              [&](QWidget *modal) {
                  dialogTitle = modal->windowTitle();
                  cancel(modal);
              },
              named ? 500 : 10000);
    if (named) {
        QVERIFY2(dialogTitle.isNull(), qPrintable(dialogTitle));
        QCOMPARE(nbtest::readBytes(former), QByteArray("version two"));
    } else {
        QCOMPARE(dialogTitle, QStringLiteral("Save file"));
        QVERIFY(nb.path.isEmpty());
    }
}

enum SaveFailure { Unencodable, ParentFile, TargetDirectory, SizeLimit };

void TestNotebook::saveFailures_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fragments");

    // The euro sign has no place in ISO-8859-1. On the second line it follows the three characters
    // "10 ", which gives column 4.
    QTest::newRow("unencodable character")
            << int(Unencodable) << QByteArray("ISO-8859-1") << QString::fromUtf8("price\n10 \xe2\x82\xac")
            << QStringList{"U+20AC", "ISO-8859-1", "line 2, column 4"};
    // The errno values are the Linux ones: 20 is ENOTDIR, 21 is EISDIR and 27 is EFBIG.
    QTest::newRow("parent is a file") << int(ParentFile) << QByteArray("UTF-8") << "new text"
                                      << QStringList{"Not a directory", "(errno 20)"};
    QTest::newRow("target is a directory") << int(TargetDirectory) << QByteArray("UTF-8")
                                           << "new text" << QStringList{"Is a directory", "(errno 21)"};
    // The disk fills up part-way: the limit lets the first bytes through.
    QTest::newRow("file size limit") << int(SizeLimit) << QByteArray("UTF-8")
                                     << QString(64 * 1024, QLatin1Char('x'))
                                     << QStringList{"File too large", "(errno 27)"};
}

void TestNotebook::saveFailures()
{
    QFETCH(int, failure);
    QFETCH(QByteArray, codec);
    QFETCH(QString, text);
    QFETCH(QStringList, fragments);

    setLocaleCodec(codec);
    ZorvaNoteBook nb;
    const QString good = file(QStringLiteral("good.txt"));
    nb.editor->setPlainText(QStringLiteral("good"));
    nb._save_to_path(good);
    QCOMPARE(nb.path, good);
    nb.editor->setPlainText(text);
    nb.editor->moveCursor(QTextCursor::End);
    // setPlainText() has just cleared the history, so this key press creates the undo step that
    // the failed save must preserve. It is added at the end and does not shift the column expected
    // for the unencodable character.
    QTest::keyClicks(nb.editor, QStringLiteral("!"));
    const WindowState before = WindowState::of(nb);

    // Ends in CR LF, which the notebook itself never writes, so equal bytes afterwards mean the
    // file was not rewritten.
    const QByteArray formerBytes("former content\r\n");
    QString folder = m_dir->path();
    QString target = file(QStringLiteral("target.txt"));
    switch (failure) {
    case Unencodable:
    case SizeLimit:
        QVERIFY(nbtest::writeBytes(target, formerBytes));
        break;
    case ParentFile:
        QVERIFY(nbtest::writeBytes(target, formerBytes));
        target += QStringLiteral("/inner.txt");
        break;
    case TargetDirectory:
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("target.txt")));
        break;
    }
    // Hidden and system entries are listed too, because a temporary file left by the failed save
    // could have a name that an ordinary listing leaves out.
    const QStringList entriesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    {
        std::optional<nbtest::FileSizeLimit> limit;
        if (failure == SizeLimit) {
            // 16 KiB against a text of 64 KiB plus one character, so the write breaks off
            // part-way. The limit is lifted at the end of the scope, before the later save that
            // has to succeed.
            limit.emplace(16 * 1024);
            QVERIFY(limit->active());
        }
        nb._save_to_path(target);
    }

    const QStringList boxes = nbtest::takeBoxTexts(&nb);
    QCOMPARE(boxes.size(), 1);
    expectFragments(boxes.first(), fragments + QStringList{target});
    QCOMPARE(WindowState::of(nb), before);

    // The former file is as it was, and nothing was left beside it.
    if (failure == TargetDirectory)
        QVERIFY(QFileInfo(target).isDir());
    else if (failure == ParentFile)
        QCOMPARE(nbtest::readBytes(file(QStringLiteral("target.txt"))), formerBytes);
    else
        QCOMPARE(nbtest::readBytes(target), formerBytes);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), entriesBefore);

    // "Save" still goes to the earlier path.
    setLocaleCodec("UTF-8");
    // UTF-8 was set again first because the notebook still holds the text that failed. With
    // ISO-8859-1 the euro sign would stop this save as well.
    action(nb, "Save")->trigger();
    QVERIFY(nbtest::takeBoxTexts(&nb).isEmpty());
    QCOMPARE(nbtest::readBytes(good), before.text.toUtf8());
}

// The window's part in a save through a link and at targets that refuse
// one: it hands the path to the file rules and shows what they report, with
// nothing added. What each kind of target keeps is tested on those rules
// (tst_textfile).
enum SaveTarget { SymbolicLink, Fifo, ReadOnlyFile };

void TestNotebook::saveTargets_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("saved");
    // The exact end of the message, not a fragment: the test builds the full text from path and
    // reason and compares it whole.
    QTest::addColumn<QString>("reason");

    QTest::newRow("symbolic link") << int(SymbolicLink) << true << QString();
    QTest::newRow("FIFO") << int(Fifo) << false << "it is a FIFO (named pipe), not a regular file";
    QTest::newRow("read-only file") << int(ReadOnlyFile) << false << "Permission denied (errno 13)";
}

void TestNotebook::saveTargets()
{
    QFETCH(int, target);
    QFETCH(bool, saved);
    QFETCH(QString, reason);

    const QByteArray formerBytes("former content\r\n");
    const QString newText = QStringLiteral("new text\nsecond line\n");
    const QString path = file(QStringLiteral("target"));
    // Where the saved bytes are expected. This is the chosen path itself, except for the link,
    // where it is the file the link leads to.
    QString content = path;
    switch (target) {
    case SymbolicLink:
        content = file(QStringLiteral("real.txt"));
        QVERIFY(nbtest::writeBytes(content, formerBytes));
        // The link holds a relative name, which the system resolves against the link's own
        // directory. symLinkTarget() reports it as an absolute path, which is why it can be
        // compared with content below.
        QVERIFY(QFile::link(QStringLiteral("real.txt"), path));
        break;
    case Fifo:
        // No process reads from this FIFO. A save that opened it for writing in blocking mode
        // would wait for a reader and hang, so the refusal has to come without such an open.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        break;
    case ReadOnlyFile:
        QVERIFY(nbtest::writeBytes(path, formerBytes));
        QVERIFY(chmodPath(path, 0444));
        break;
    }

    ZorvaNoteBook nb;
    nb.editor->setPlainText(newText);
    {
        std::optional<nbtest::PermissionBitsApply> permissions;
        if (target == ReadOnlyFile) {
            permissions.emplace();
            if (!permissions->active())
                QSKIP("cannot make root obey permission bits here");
        }
        nb._save_to_path(path);
    }

    const QStringList boxes = nbtest::takeBoxTexts(&nb);
    if (saved) {
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
        QCOMPARE(nb.path, path);
        QCOMPARE(nb.windowTitle(), QStringLiteral("target") + suffix);
        QCOMPARE(nbtest::readBytes(content), newText.toUtf8());
        // Fails if the save replaced the link with a regular file, even though the bytes read
        // through the path would then still be right.
        QCOMPARE(QFile::symLinkTarget(path), content);
    } else {
        // The description as the file rules give it, and nothing else.
        QCOMPARE(boxes, QStringList{QStringLiteral("Cannot save \"%1\": %2").arg(path, reason)});
        QVERIFY(nb.path.isEmpty());
        QCOMPARE(nb.windowTitle(), QStringLiteral("Untitled") + suffix);
        if (target == ReadOnlyFile)
            QCOMPARE(nbtest::readBytes(path), formerBytes);
    }
}

// How the window takes its text: the document's own characters, its lines
// ending in LF, in the locale's encoding. (The encoding rules themselves
// are tested on their own, in tst_textfile.)
void TestNotebook::savedBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("no line end added") << "one\ntwo" << QByteArray("UTF-8") << QByteArray("one\ntwo");
    QTest::newRow("final line end kept") << "one\n" << QByteArray("UTF-8") << QByteArray("one\n");
    QTest::newRow("empty document") << QString() << QByteArray("UTF-8") << QByteArray();
    QTest::newRow("empty lines") << "\n\na\n\n" << QByteArray("UTF-8") << QByteArray("\n\na\n\n");
    // QTextDocument::toPlainText() turns a no-break space into an ordinary one and a line
    // separator into a newline, so this row and the next need a save that takes the characters
    // another way. The literal is split because "b" would otherwise be read as part of the hex
    // escape.
    QTest::newRow("no-break space kept") << QString("a") + QChar(0xa0) + "b" << QByteArray("UTF-8")
                                         << QByteArray("a\xc2\xa0" "b");
    QTest::newRow("line separator kept") << QString("a") + QChar(0x2028) + "b" << QByteArray("UTF-8")
                                         << QByteArray("a\xe2\x80\xa8" "b");
    // The editor itself makes a new line of a paragraph separator.
    QTest::newRow("paragraph separator is a line end")
            << QString("a") + QChar(0x2029) + "b" << QByteArray("UTF-8") << QByteArray("a\nb");
    // Five characters become five bytes, each é as E9 and the no-break space as A0.
    QTest::newRow("Latin-1 locale, no-break space")
            << QString::fromUtf8("\xc3\xa9t\xc3\xa9\xc2\xa0!") << QByteArray("ISO-8859-1")
            << QByteArray("\xe9t\xe9\xa0!");
}

void TestNotebook::savedBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, codec);
    QFETCH(QByteArray, bytes);

    setLocaleCodec(codec);
    ZorvaNoteBook nb;
    nb.editor->setPlainText(text);
    const QString target = file(QStringLiteral("bytes.txt"));
    nb._save_to_path(target);
    QVERIFY(nbtest::takeBoxTexts(&nb).isEmpty());
    QCOMPARE(nbtest::readBytes(target), bytes);
    QCOMPARE(nb.path, target);
}

// A file opened and saved unchanged keeps every byte, line ends aside;
// after an edit only the edited character differs.
void TestNotebook::openedAndSavedUnchanged()
{
    const QByteArray nbsp("\xc2\xa0");
    // The content gathers what a round trip could damage: a byte order mark, no-break spaces, a
    // tab, trailing spaces, an empty line, a line separator, a character beyond the 16-bit range
    // and a last line without an end.
    const QByteArray bytes = QByteArray("\xef\xbb\xbf" "Prix\xc2\xa0: 10\xc2\xa0\xe2\x82\xac\n")
                             + "\t indented, trailing spaces   \n\n"
                             + "line\xe2\x80\xa8separated, \xf0\x9f\x98\x80, " + nbsp + nbsp + "\n"
                             + "no final line end";
    const QString path = file(QStringLiteral("french.txt"));
    QVERIFY(nbtest::writeBytes(path, bytes));
    ZorvaNoteBook nb;
    nb._load_from_path(path);
    QCOMPARE(nb.path, path);
    nb._save_to_path(path);
    QVERIFY(nbtest::takeBoxTexts(&nb).isEmpty());
    QCOMPARE(nbtest::readBytes(path), bytes);

    QTextCursor cursor(nb.editor->document());
    // The byte order mark is one character in the document but three bytes in the file. The P of
    // "Prix" is therefore at cursor position 1 and at byte offset 3, which the expected bytes
    // change below.
    cursor.setPosition(1);
    cursor.deleteChar();
    cursor.insertText(QStringLiteral("p"));
    nb._save_to_path(path);
    QByteArray edited = bytes;
    edited[3] = 'p';
    QCOMPARE(nbtest::readBytes(path), edited);
}

void TestNotebook::nameWithoutExtension()
{
    ZorvaNoteBook nb;
    nb.editor->setPlainText(QStringLiteral("no extension"));
    QString filter;
    QVERIFY(withModal([&] { action(nb, "Save As")->trigger(); }, [&](QWidget *modal) {
        // The steps of choose() are repeated here because the handler also reads the selected
        // filter before accepting.
        CloseIfOpen guard{modal};
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        filter = dialog->selectedNameFilter();
        dialog->setDirectory(m_dir->path());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QStringLiteral("notes"));
        static_cast<QDialog *>(dialog)->accept();
    }));
    QCOMPARE(filter, filters.first());
    QCOMPARE(nb.path, file(QStringLiteral("notes")));
    QCOMPARE(nbtest::readBytes(file(QStringLiteral("notes"))), QByteArray("no extension"));
    // The "*.txt" filter is selected, yet it must not add an ending: the file is called exactly
    // what was typed.
    QVERIFY(!QFile::exists(file(QStringLiteral("notes.txt"))));
    QCOMPARE(nb.windowTitle(), QStringLiteral("notes") + suffix);
}

void TestNotebook::crlfFileSavedWithLf()
{
    const QString path = file(QStringLiteral("windows.txt"));
    QVERIFY(nbtest::writeBytes(path, "first\r\nsecond\r\n"));
    ZorvaNoteBook nb;
    QVERIFY(withModal([&] { action(nb, "Open file")->trigger(); },
                      [&](QWidget *modal) { choose(modal, path); }));
    // Two CR LF pairs make three blocks, the last of them empty. If CR and LF each counted as a
    // line end, there would be more.
    QCOMPARE(nb.editor->document()->blockCount(), 3);
    action(nb, "Save")->trigger();
    QVERIFY(nbtest::takeBoxTexts(&nb).isEmpty());
    QCOMPARE(nbtest::readBytes(path), QByteArray("first\nsecond\n"));
}

void TestNotebook::printToPdf()
{
    ZorvaNoteBook nb;
    nb.editor->setPlainText(QStringLiteral("Zorva print check\nthe second line of the page\n"));
    const QString pdf = file(QStringLiteral("printed.pdf"));

    // Starts as the window, so the later comparison with null shows both that the handler ran and
    // that the print dialog has no parent.
    QWidget *parent = &nb;
    QString printerOutput;
    QString defaultOutput;
    // Typed into the dialog's own file field, as a user prints to a file:
    // on accept the dialog sets its printer up from its fields.
    auto printTo = [&](QWidget *modal, const QString &output, bool accept) {
        CloseIfOpen guard{modal};
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        QVERIFY2(dialog, modal->metaObject()->className());
        parent = dialog->parentWidget();
        // Read before anything is typed. An output name here would mean the printer kept its
        // settings from an earlier print, which the second run checks for.
        printerOutput = dialog->printer()->outputFileName();
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        QVERIFY(field);
        defaultOutput = field->text();
        field->setText(output);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    };

    QVERIFY(withModal([&] { action(nb, "Print")->trigger(); },
                      [&](QWidget *modal) { printTo(modal, pdf, true); }));
    QCOMPARE(parent, nullptr);
    QVERIFY(printerOutput.isEmpty());
    const QString firstDefault = defaultOutput;
    QVERIFY(QFile::exists(pdf));

    QProcess pdftotext;
    // The "-" sends the extracted text to standard output, where the test reads it.
    pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // Also false when the program could not be started, which is why the message names the package
    // that provides it.
    QVERIFY2(pdftotext.waitForFinished(30000), "pdftotext (poppler-utils) did not run");
    QCOMPARE(pdftotext.exitCode(), 0);
    const QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // The two lines are looked for separately, so the check does not depend on how the extraction
    // spaces or breaks them.
    QVERIFY2(printed.contains(QStringLiteral("Zorva print check")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("the second line of the page")), qPrintable(printed));

    // The next print starts from the defaults again, and a cancelled one
    // prints nothing.
    const QString cancelled = file(QStringLiteral("cancelled.pdf"));
    parent = &nb;
    // Overwrites what the first run recorded, so values from that run cannot satisfy the checks on
    // the second.
    printerOutput = defaultOutput = QStringLiteral("<unset>");
    QVERIFY(withModal([&] { action(nb, "Print")->trigger(); },
                      [&](QWidget *modal) { printTo(modal, cancelled, false); }));
    QCOMPARE(parent, nullptr);
    QVERIFY(printerOutput.isEmpty());
    QCOMPARE(defaultOutput, firstDefault);
    QVERIFY(!QFile::exists(cancelled));
    QCOMPARE(nb.path, QString());
    QCOMPARE(nb.windowTitle(), QStringLiteral("Untitled - Zorva Notebook"));
}

ZORVA_TEST_MAIN(TestNotebook)
// A save that succeeds with something the user must know of it (here: an
// earlier save of the file was killed just before its rename and left the
// newest text, which the file does not hold): the path and the title are
// the new ones, and one box tells where that text is kept.
void TestNotebook::savedWithANotice()
{
    const QString target = file(QStringLiteral("notes.txt"));
    QVERIFY(nbtest::writeBytes(target, "former text\n"));
    // Held in a variable so that the pointer passed to the two attribute calls stays valid across
    // both of them.
    const QByteArray probe = QFile::encodeName(target);
    if (::setxattr(probe.constData(), "user.probe", "1", 1, 0) != 0)
        QSKIP("this file system takes no user attributes, so no temporary file is ever taken for a save's");
    ::removexattr(probe.constData(), "user.probe");
    // The interrupted save runs in a child process, so that it can really die part-way while the
    // test lives on.
    const pid_t child = ::fork();
    if (child == 0) {
        zorva::notebook::SaveCalls calls;
        // Replaces the rename step by an immediate exit. _exit() runs no destructors and no exit
        // handlers, so the temporary file stays behind as after a kill, and the child does not
        // tear down the Qt state copied from its parent.
        calls.rename = [](const char *, const char *) -> int { ::_exit(9); };
        try {
            zorva::notebook::writeTextFile(target, QStringLiteral("the killed save's text\n"),
                                           QTextCodec::codecForName("UTF-8"), calls);
        } catch (const zorva::UserError &) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Status 9 comes only from the replaced rename. Had the save thrown or ended earlier, the
    // child would have left with 0, and the notebook would find nothing to report.
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 9);

    ZorvaNoteBook nb;
    nb.editor->setPlainText(QStringLiteral("the notebook's text\n"));
    // This save finds the text left behind by the child, which waitpid() has already confirmed to
    // be gone.
    nb._save_to_path(target);
    QCOMPARE(nb.path, target);
    QCOMPARE(nb.windowTitle(), QStringLiteral("notes.txt - Zorva Notebook"));
    QCOMPARE(nbtest::readBytes(target), QByteArray("the notebook's text\n"));
    const QStringList boxes = nbtest::takeBoxTexts(&nb);
    // One box does not mean failure here: path, title and bytes above are those of a completed
    // save, and the box only adds the notice.
    QCOMPARE(boxes.size(), 1);
    expectFragments(boxes.first(), {target, "was saved, but", "is kept in", "a copy of"});
}

#include "tst_notebook.moc"
