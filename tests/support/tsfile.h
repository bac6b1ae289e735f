#pragma once

#include <QList>
#include <QString>

namespace zorva::test {

// One message of a Qt Linguist .ts file.
struct TsMessage
{
    QString context;
    QString source;
    QString translation;
    QString type; // the translation's type: "", "unfinished", "obsolete" or "vanished"
    int line = 0; // where the message starts in the file
};

// The messages of a .ts file in file order, and its TS element's language.
struct TsFile
{
    QString language;
    QList<TsMessage> messages;
    QString error; // empty when the whole file was read
};
TsFile readTsFile(const QString &path);

} // namespace zorva::test
