#pragma once

#include <QMainWindow>

// Placeholder until the notebook window is built.
class ZorvaNoteBook : public QMainWindow
{
    Q_OBJECT

public:
    explicit ZorvaNoteBook(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
};
