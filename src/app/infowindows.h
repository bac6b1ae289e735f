#pragma once

#include <QMainWindow>

// The two information windows: one fixed, centred text each.

class creditsWindow : public QMainWindow
{
    Q_OBJECT

public:
    creditsWindow();
};

class patchesWindow : public QMainWindow
{
    Q_OBJECT

public:
    patchesWindow();
};
