#include "browser/tabbaraccessible.h"

#include "common/mnemonictext.h"

#include <QAccessible>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>

namespace {

// A tab's name for assistive technology: the one given to it, or else its
// label as Qt reads a label out.
QString tabName(const QTabBar *bar, int index)
{
    const QString name = bar->accessibleTabName(index);
    return name.isEmpty() ? zorva::withoutMnemonic(bar->tabText(index)) : name;
}

// One tab of a tab bar, which is no widget of its own: a page tab named by
// its label, pressed to make it current.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TabAccessible(QTabBar *bar, int index) : m_bar(bar), m_index(index) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject *object() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        if (!isValid()) {
            QAccessible::State s;
            s.invalid = true;
            return s;
        }
        return parent()->state();
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return tabName(m_bar, m_index);
        case QAccessible::Description:
            return m_bar->tabToolTip(m_index);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &actionName) override
    {
        if (isValid() && actionName == pressAction())
            m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (auto *bar = qobject_cast<QTabBar *>(object))
        return new TabBarAccessible(bar);
    return nullptr;
}

} // namespace

TabBarAccessible::TabBarAccessible(QTabBar *bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}

TabBarAccessible::~TabBarAccessible()
{
    for (QAccessible::Id id : qAsConst(m_tabs))
        QAccessible::deleteAccessibleInterface(id);
}

void TabBarAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

QTabBar *TabBarAccessible::tabBar() const
{
    return static_cast<QTabBar *>(object());
}

QWidgetList TabBarAccessible::buttons() const
{
    QTabBar *bar = tabBar();
    QWidgetList list;
    // The scroll buttons are the bar's own tool buttons (a tab's close
    // button is not one).
    for (QToolButton *scroll : bar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
        list << scroll;
    for (int i = 0; i < bar->count(); ++i)
        for (auto side : {QTabBar::LeftSide, QTabBar::RightSide})
            if (QWidget *button = bar->tabButton(i, side))
                list << button;
    return list;
}

int TabBarAccessible::childCount() const
{
    return tabBar()->count() + buttons().size();
}

QAccessibleInterface *TabBarAccessible::child(int index) const
{
    QTabBar *bar = tabBar();
    if (index < 0)
        return nullptr;
    if (index < bar->count()) {
        if (QAccessible::Id id = m_tabs.value(index))
            return QAccessible::accessibleInterface(id);
        auto *tab = new TabAccessible(bar, index);
        m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    const QWidgetList others = buttons();
    const int at = index - bar->count();
    return at < others.size() ? QAccessible::queryAccessibleInterface(others.at(at)) : nullptr;
}

int TabBarAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    if (QObject *object = child->object()) {
        const int at = buttons().indexOf(qobject_cast<QWidget *>(object));
        return at < 0 ? -1 : tabBar()->count() + at;
    }
    for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it)
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key() < tabBar()->count() ? it.key() : -1;
    return -1;
}

QAccessibleInterface *TabBarAccessible::childAt(int x, int y) const
{
    const QPoint local = tabBar()->mapFromGlobal(QPoint(x, y));
    // A button lies over its tab: the button first.
    for (QWidget *button : buttons())
        if (button->isVisible() && button->geometry().contains(local))
            return QAccessible::queryAccessibleInterface(button);
    const int tab = tabBar()->tabAt(local);
    return tab >= 0 ? child(tab) : nullptr;
}

QString TabBarAccessible::text(QAccessible::Text t) const
{
    // The bar reads as its current tab, as Qt's own interface has it.
    if (t == QAccessible::Name)
        return tabName(tabBar(), tabBar()->currentIndex());
    return QAccessibleWidget::text(t);
}
