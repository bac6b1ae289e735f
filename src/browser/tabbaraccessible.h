#pragma once

#include <QAccessibleWidget>
#include <QHash>

class QTabBar;

// What assistive technology sees of a tab bar: its tabs, as Qt's own
// interface gives them (a page tab each, named by its label, pressed to
// make it current), then the bar's two scroll buttons, and then each tab's
// close button. Qt's own interface leaves the close buttons out, so a
// screen reader could never reach one: a user who cannot see the cross
// could not close a tab.
//
// The tabs keep the first places, so the indices the tab bar reports in
// its own accessibility events (the current tab, a tab selected) still name
// the tab they meant.
//
// Installed through Qt's accessibility factory for every tab bar made
// after `install` was first called.
class TabBarAccessible : public QAccessibleWidget
{
public:
    explicit TabBarAccessible(QTabBar *bar);
    ~TabBarAccessible() override;

    // Makes every tab bar made from now on come to assistive technology
    // through this interface. Call before the tab bar exists: Qt keeps the
    // first interface made for an object, and a tab widget reports its bar
    // as it makes it.
    static void install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;

private:
    QTabBar *tabBar() const;
    // The bar's two scroll buttons, then every tab's close button (a tab
    // without one has no place here).
    QWidgetList buttons() const;

    // The registered interfaces of the tabs, by index; released with this.
    mutable QHash<int, QAccessible::Id> m_tabs;
};
