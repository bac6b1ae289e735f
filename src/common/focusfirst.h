#pragma once

#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QObject>

namespace zorva {

// Makes assistive technology hear of a line field's focus before anything
// the field does on taking it.
//
// A QLineEdit that takes the focus by Tab, Shift+Tab or a shortcut selects
// all its text, an empty text too, as it handles the focus; that reports a
// new selection and caret, and Qt reports the focus itself only after the
// field has handled it. A screen reader told of a caret in a field it does
// not yet think focused (Orca does so) moves its own focus there silently,
// and the focus report that follows changes nothing: Tab into an empty field
// is then met with silence. With this filter the focus is reported as the
// field receives it, so the reader speaks the field and its label, and what
// comes after is news about the field in focus. (Qt's own report still
// follows; for the field already in focus it says nothing new.)
//
// Only the widget libraries include this header.
class FocusReportedFirst : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && QAccessible::isActive()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                || reason == Qt::ShortcutFocusReason) {
                QAccessibleEvent focus(watched, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        }
        return false;
    }
};

// Installs the filter on field, which owns it.
inline void reportFocusFirst(QObject *field)
{
    field->installEventFilter(new FocusReportedFirst(field));
}

} // namespace zorva
