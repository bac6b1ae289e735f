/*
 * Gives marked buttons their own accessible interface: attaching sets a dynamic property on the
 * button, and the factory, asked by Qt for an object's interface, reads that property to decide.
 * Name, state and actions are then read live from the button, so nothing is cached here.
 */
#include "app/hubbuttonaccessible.h"

#include "common/mnemonictext.h"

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
    // Null declines the object, leaving Qt to try its other factories.
    return nullptr;
}

} // namespace

HubButtonAccessible::HubButtonAccessible(QAbstractButton *button)
    : QAccessibleWidget(button, QAccessible::Button)
{
}

void HubButtonAccessible::install()
{
    // The initializer runs on the first call only, so attaching six buttons installs one factory.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void HubButtonAccessible::attach(QAbstractButton *button)
{
    install();
    button->setProperty(kMark, true);
}

QAbstractButton *HubButtonAccessible::button() const
{
    // The constructor takes only a QAbstractButton, so the downcast holds.
    return static_cast<QAbstractButton *>(object());
}

QString HubButtonAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        const QString name = button()->accessibleName();
        return name.isEmpty() ? zorva::withoutMnemonic(button()->text()) : name;
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State HubButtonAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // The base class reports general widget state and knows nothing of checks or presses.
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
        // Checked again here, since the button may have been disabled after its actions were
        // listed.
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
