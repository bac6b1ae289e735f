#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

// What assistive technology sees of a hub button. The buttons are
// checkable, and Qt's own interface for a checkable button offers "Toggle"
// as its action, which flips the check without a click: a screen reader or
// voice control activating "Mail" would open nothing. This interface offers
// the action of a pointer click instead ("Press": the button is clicked,
// its check flips as with the pointer, and `clicked` is emitted). It reads
// as the push button the screen shows, with the button's text as its name
// and its check as a state: Qt's own interface reports a checkable button
// as a check box, which a screen reader then speaks as one.
//
// Installed through Qt's accessibility factory for the buttons given to
// `attach`, and only those.
class HubButtonAccessible : public QAccessibleWidget
{
public:
    explicit HubButtonAccessible(QAbstractButton *button);

    // Makes `button` come to assistive technology through this interface.
    // Call on a new button, before it gets its text or any state: Qt keeps
    // the first interface made for an object, and the first change reported
    // makes one.
    static void attach(QAbstractButton *button);

    // Installs the factory that `attach` relies on (once; `attach` calls it).
    static void install();

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QAbstractButton *button() const;
};
