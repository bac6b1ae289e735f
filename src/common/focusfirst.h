#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QObject>

namespace zorva {

// Makes an empty line field's focus the first thing assistive technology
// hears of it when Tab, Shift+Tab or a shortcut moves the focus there.
//
// A QLineEdit that takes the focus for one of those reasons selects all its
// text as it handles the focus, an empty text too; that reports a new
// selection and caret, and Qt reports the focus itself only after the field
// has handled it. A screen reader told of a caret in a field it does not
// yet think focused (Orca does so) moves its own focus there silently, and
// the focus report that follows changes nothing: Tab into an empty field is
// met with silence. (Reporting the focus a second time, earlier, does not
// help: Orca drops the first of two like reports queued together.)
//
// An empty field has nothing to select, so this filter hands it the focus
// as for any other reason: the field selects nothing, reports nothing, and
// the reader hears the focus first and speaks the field and its label. A
// field that holds text is left as Qt has it: Tab selects that text, and
// the reader speaks it with the selection.
//
// Only the widget libraries include this header.
class FocusReportedFirst : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn)
            return false;
        auto *field = qobject_cast<QLineEdit *>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool selectsAll = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                                || reason == Qt::ShortcutFocusReason;
        if (!field || !selectsAll || !field->text().isEmpty() || !field->inputMask().isEmpty())
            return false;
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(field, &plain);
        return true;
    }
};

// Installs the filter on field, which owns it.
inline void reportFocusFirst(QLineEdit *field)
{
    field->installEventFilter(new FocusReportedFirst(field));
}

} // namespace zorva
