/*
 * Streams a .ts file once into a flat list, carrying the latest context name and the message being
 * built from one start tag to the next.
 */
#include "tsfile.h"

#include <QFile>
#include <QXmlStreamReader>

namespace zorva::test {

TsFile readTsFile(const QString &path)
{
    TsFile ts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ts.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return ts;
    }
    QXmlStreamReader xml(&file);
    QString context;
    TsMessage message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("TS")) {
            ts.language = xml.attributes().value(QLatin1String("language")).toString();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starting afresh keeps the previous message's source out of this one; the context
            // carries over until the next name element.
            message = TsMessage();
            message.context = context;
            message.line = int(xml.lineNumber());
        } else if (name == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            message.translation = xml.readElementText();
            // The translation element completes a message, so one without it is not listed.
            ts.messages << message;
        }
    }
    // A parse error ends the loop through atEnd(), and messages read before it stay in the list
    // beside the error.
    if (xml.hasError())
        ts.error = QStringLiteral("%1 line %2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
    return ts;
}

} // namespace zorva::test
