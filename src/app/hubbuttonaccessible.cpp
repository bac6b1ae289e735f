#include "app/hubbuttonaccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QVariant>

namespace {

// The dynamic property that marks a button for this interface.
const char kMark[] = "zorvaHubButtonAccessible";

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *button = qobject_cast<QAbstractButton *>(object);
    if (button && button->property(kMark).toBool())
        return new HubButtonAccessible(button);
    return nullptr;
}

// The text without its mnemonic marks, as Qt reads a button's text out:
// "&&" is an ampersand, a single '&' marks the next letter and goes.
QString withoutMnemonic(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (++i == text.size())
                break;
        }
        out += text.at(i);
    }
    return out;
}

} // namespace

HubButtonAccessible::HubButtonAccessible(QAbstractButton *button)
    : QAccessibleWidget(button, QAccessible::CheckBox)
{
}

void HubButtonAccessible::attach(QAbstractButton *button)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    button->setProperty(kMark, true);
}

QAbstractButton *HubButtonAccessible::button() const
{
    return static_cast<QAbstractButton *>(object());
}

QString HubButtonAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        const QString name = button()->accessibleName();
        return name.isEmpty() ? withoutMnemonic(button()->text()) : name;
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State HubButtonAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = button()->isChecked();
    s.pressed = button()->isDown();
    return s;
}

QStringList HubButtonAccessible::actionNames() const
{
    QStringList names;
    if (button()->isEnabled())
        names << pressAction();
    return names + QAccessibleWidget::actionNames();
}

void HubButtonAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction()) {
        if (button()->isEnabled())
            button()->click();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList HubButtonAccessible::keyBindingsForAction(const QString &) const
{
    return {};
}
