#include "app/accessibleidguard.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QObject>
#include <QRect>
#include <QString>

namespace {

// Holds a number and nothing else; invalid, so nothing reads it.
class StandIn : public QAccessibleInterface
{
public:
    bool isValid() const override { return false; }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invalid = true;
        return s;
    }
};

QAccessible::Id standIn = 0;

// Qt asks each factory once for each class of the object's class chain,
// most derived first; the guard acts on the first ask and makes no
// interface itself.
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // The stand-in of the interface made before has a number below that
    // interface's, which Qt will not hand out again for a long while.
    if (standIn)
        QAccessible::deleteAccessibleInterface(standIn);
    standIn = QAccessible::registerAccessibleInterface(new StandIn);
    return nullptr;
}

} // namespace

namespace zorva {

void guardAccessibleIds()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace zorva
