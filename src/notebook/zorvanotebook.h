#pragma once

#include <QMainWindow>
#include <QString>

class QPlainTextEdit;
class QStatusBar;

// The plain-text notebook: one document in one editing area, opened from
// and saved to text files in the locale's encoding, and printed. It keeps
// no record of unsaved changes and asks nothing before replacing its text
// or closing.
class ZorvaNoteBook : public QMainWindow
{
    Q_OBJECT

public:
    // Builds the whole window and shows it.
    explicit ZorvaNoteBook(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // Shows `text` in a new critical box over this window and returns at
    // once; the notebook's one way of reporting a failure.
    void dialog_critical(const QString &text);

    void file_open();
    void file_save();
    void file_saveas();
    // Writes the editor's text to `target` and adopts it as `path`; on
    // failure the file on disk, `path` and the title stay as they were.
    void _save_to_path(const QString &target);
    void file_print();
    void update_title();
    void edit_toggle_wrap();

    // Reads the file at `source` into the editor and adopts it as `path`,
    // without a dialog (file_open calls it with the dialog's choice); on
    // failure nothing changes.
    void _load_from_path(const QString &source);

    QPlainTextEdit *editor = nullptr;
    // The document's file, exactly as the file dialog returned it; empty
    // until the first successful open or save.
    QString path;
    QStatusBar *status = nullptr;

private:
    // The parts of the window, made in this order by the constructor: the
    // editing area, the status bar, then the File and the Edit toolbar and
    // menu with their actions.
    void createEditor();
    void createStatusBar();
    void createFileActions();
    void createEditActions();
};
