#pragma once

#include <QMainWindow>

// Placeholder until the browser window is built.
class Zorvapathwick : public QMainWindow
{
    Q_OBJECT

public:
    Zorvapathwick();
};
