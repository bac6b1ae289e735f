#include "notebook/zorvanotebook.h"

#include "common/documenttext.h"
#include "notebook/textfile.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextCodec>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/placewindow.h"
#include "common/toolbarnames.h"

#include <cstddef>
#include <exception>
#include <new>

namespace {

// The same two filters for opening and saving; the first is selected when
// a dialog opens. Neither adds an extension to a typed name. The second
// matches every name, those without a dot (README, Makefile) too. Each is
// translated alone, so that no translation can break the ";;" between them.
QString fileFilters()
{
    return ZorvaNoteBook::tr("Text documents (*.txt)") + QStringLiteral(";;")
            + ZorvaNoteBook::tr("All files (*)");
}

// One row of an action table: its text and status tip, marked for the
// translation template where the table stands and translated as the action
// is made, and the slot of the receiver it triggers.
template <typename Receiver>
struct ActionRow
{
    const char *text;
    const char *tip;
    void (Receiver::*run)();
};

// One action of the window per row, in the rows' order, each put on both
// `menu` and `toolbar` and triggering its slot on `receiver`.
template <typename Receiver, std::size_t N>
void addActionRows(ZorvaNoteBook *window, QMenu *menu, QToolBar *toolbar, Receiver *receiver,
                   const ActionRow<Receiver> (&rows)[N])
{
    for (const ActionRow<Receiver> &row : rows) {
        auto *action = new QAction(ZorvaNoteBook::tr(row.text), window);
        action->setStatusTip(ZorvaNoteBook::tr(row.tip));
        QObject::connect(action, &QAction::triggered, receiver, row.run);
        menu->addAction(action);
        toolbar->addAction(action);
    }
}

// Where the window asks to open, and how large.
const QRect requestedGeometry(100, 100, 600, 400);

} // namespace

ZorvaNoteBook::ZorvaNoteBook(QWidget *parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    createEditor();
    createStatusBar();
    createFileActions();
    createEditActions();
    update_title();
    // Placed once its widgets are built, so that their minimum size counts.
    zorva::placeWindow(this, requestedGeometry);
    show();
}

void ZorvaNoteBook::createEditor()
{
    editor = new QPlainTextEdit;
    QFont fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixedFont.setPointSize(12);
    editor->setFont(fixedFont);
    // No label names the editing area; a screen reader says this instead.
    editor->setAccessibleName(tr("Text"));

    path.clear();

    auto *layout = new QVBoxLayout;
    layout->addWidget(editor);
    auto *container = new QWidget;
    container->setLayout(layout);
    setCentralWidget(container);
}

void ZorvaNoteBook::createStatusBar()
{
    status = new QStatusBar;
    setStatusBar(status);
}

void ZorvaNoteBook::createFileActions()
{
    QToolBar *file_toolbar = addToolBar(tr("File"));
    //: The name of the button that shows a tool bar's actions that do not fit
    zorva::nameToolBar(file_toolbar, file_toolbar->windowTitle(), tr("More"));
    QMenu *file_menu = menuBar()->addMenu(tr("&File"));

    const ActionRow<ZorvaNoteBook> fileActions[] = {
        {QT_TR_NOOP("Open file"), QT_TR_NOOP("Open file"), &ZorvaNoteBook::file_open},
        {QT_TR_NOOP("Save"), QT_TR_NOOP("Save current page"), &ZorvaNoteBook::file_save},
        {QT_TR_NOOP("Save As"), QT_TR_NOOP("Save current page to specified file"), &ZorvaNoteBook::file_saveas},
        {QT_TR_NOOP("Print"), QT_TR_NOOP("Print current page"), &ZorvaNoteBook::file_print},
    };
    addActionRows(this, file_menu, file_toolbar, this, fileActions);
}

void ZorvaNoteBook::createEditActions()
{
    QToolBar *edit_toolbar = addToolBar(tr("Edit"));
    zorva::nameToolBar(edit_toolbar, edit_toolbar->windowTitle(), tr("More"));
    QMenu *edit_menu = menuBar()->addMenu(tr("&Edit"));

    // Wired straight to the editor's own slots; nothing follows the editor's
    // undo or selection state, so no action is ever disabled.
    const ActionRow<QPlainTextEdit> editActions[] = {
        {QT_TR_NOOP("Undo"), QT_TR_NOOP("Undo last change"), &QPlainTextEdit::undo},
        {QT_TR_NOOP("Redo"), QT_TR_NOOP("Redo last change"), &QPlainTextEdit::redo},
        {QT_TR_NOOP("Cut"), QT_TR_NOOP("Cut selected text"), &QPlainTextEdit::cut},
        {QT_TR_NOOP("Copy"), QT_TR_NOOP("Copy selected text"), &QPlainTextEdit::copy},
        {QT_TR_NOOP("Paste"), QT_TR_NOOP("Paste from clipboard"), &QPlainTextEdit::paste},
        {QT_TR_NOOP("Select all"), QT_TR_NOOP("Select all text"), &QPlainTextEdit::selectAll},
    };
    addActionRows(this, edit_menu, edit_toolbar, editor, editActions);
    // The two bars stand side by side where their texts leave room (English
    // at the window's 600). Longer texts, German ones among them, would put
    // the Edit bar's last buttons away behind its "More" button: the bar
    // then starts a row of its own under the File bar. The window has no
    // size of its own yet (it is placed once built): the width it asks for
    // decides. (The window's first tool bar is the File bar.)
    auto *file_toolbar = findChild<QToolBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (file_toolbar
        && file_toolbar->sizeHint().width() + edit_toolbar->sizeHint().width() > requestedGeometry.width())
        insertToolBarBreak(edit_toolbar);

    auto *wrap_action = new QAction(tr("Wrap text to window"), this);
    wrap_action->setStatusTip(tr("Check to wrap text to window"));
    wrap_action->setCheckable(true);
    wrap_action->setChecked(true);
    connect(wrap_action, &QAction::triggered, this, &ZorvaNoteBook::edit_toggle_wrap);
    edit_menu->addAction(wrap_action);
}

void ZorvaNoteBook::dialog_critical(const QString &text)
{
    auto *box = new QMessageBox(this);
    // A closed box is of no further use; release it then rather than with
    // the window, which may stay open for a long time.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Descriptions carry file names, which may hold '<' or '&': show them
    // as they are instead of letting the box guess at rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setIcon(QMessageBox::Critical);
    // The box has no title, and a dialog's accessible name is its title: a
    // screen reader would meet a nameless dialog. It is named apart.
    box->setAccessibleName(tr("Error"));
    box->show();
}

void ZorvaNoteBook::file_open()
{
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Open file"),
                                                        QString(), fileFilters());
    if (chosen.isEmpty())
        return;
    _load_from_path(chosen);
}

void ZorvaNoteBook::file_save()
{
    if (path.isEmpty()) {
        file_saveas();
        return;
    }
    _save_to_path(path);
}

void ZorvaNoteBook::file_saveas()
{
    const QString chosen = QFileDialog::getSaveFileName(this, tr("Save file"),
                                                        QString(), fileFilters());
    if (chosen.isEmpty())
        return;
    _save_to_path(chosen);
}

void ZorvaNoteBook::_save_to_path(const QString &target)
{
    QStringList notices;
    try {
        notices = zorva::notebook::writeTextFile(target, zorva::documentText(*editor->document()),
                                                 QTextCodec::codecForLocale());
    } catch (const zorva::UserError &e) {
        dialog_critical(e.description());
        return;
    } catch (const std::bad_alloc &) {
        dialog_critical(zorva::notebook::saveFailure(target, tr("not enough memory")));
        return;
    } catch (const std::exception &e) {
        dialog_critical(zorva::notebook::saveFailure(target, QString::fromLocal8Bit(e.what())));
        return;
    }
    path = target;
    update_title();
    // Saved, with something the user must know of it.
    for (const QString &notice : notices)
        dialog_critical(notice);
}

void ZorvaNoteBook::file_print()
{
    // A new dialog, and with it a new printer, every time: nothing of an
    // earlier print carries over.
    QPrintDialog dialog;
    if (dialog.exec() == QDialog::Accepted)
        editor->print(dialog.printer());
}

void ZorvaNoteBook::update_title()
{
    const QString name = path.isEmpty() ? tr("Untitled") : QFileInfo(path).fileName();
    setWindowTitle(tr("%1 - Zorva Notebook").arg(name));
}

void ZorvaNoteBook::edit_toggle_wrap()
{
    // The editor's mode decides, not the action's check mark, which the
    // toolkit has already flipped by the time this runs.
    if (editor->lineWrapMode() == QPlainTextEdit::NoWrap)
        editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    else
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
}

void ZorvaNoteBook::_load_from_path(const QString &source)
{
    QString text;
    try {
        text = zorva::notebook::readTextFile(source, QTextCodec::codecForLocale());
    } catch (const zorva::UserError &e) {
        dialog_critical(e.description());
        return;
    } catch (const std::exception &e) {
        dialog_critical(zorva::notebook::openFailure(source, QString::fromLocal8Bit(e.what())));
        return;
    }
    path = source;
    editor->setPlainText(text);
    update_title();
}
