#include "zorvanotebook.h"

ZorvaNoteBook::ZorvaNoteBook(QWidget *parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    setGeometry(100, 100, 600, 400);
    setWindowTitle(QStringLiteral("Untitled - Zorva Notebook"));
    show();
}
