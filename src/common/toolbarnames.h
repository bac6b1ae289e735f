#pragma once

#include <QString>
#include <QToolBar>
#include <QToolButton>

namespace zorva {

// Names a tool bar for a screen reader, and with it the button the bar keeps
// for the actions that do not fit (hidden while all fit, but present in the
// accessible tree all the same, where it would otherwise be an unnamed
// control). Both names are the caller's translated texts. Only the widget
// libraries include this header.
inline void nameToolBar(QToolBar *bar, const QString &name, const QString &moreName)
{
    bar->setAccessibleName(name);
    // The bar's layout makes that button as the bar is built, under this
    // object name, which Qt has kept since the button exists.
    if (auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"),
                                                   Qt::FindDirectChildrenOnly))
        more->setAccessibleName(moreName);
}

} // namespace zorva
