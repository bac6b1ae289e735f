#pragma once

// Messages that a standard reader must read back as they were typed: one
// table for the builder alone, the window through the recording server and
// the window through a real MTA. readBack() runs readback.py
// (Python's email package, default policy) on a message and compares what
// it saw with what was typed, and with when it was sent.

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace zorva::mailtest {

// Columns: the four typed texts; the addresses and display names a reader
// must find in From and To (comments typed in them must be in the field as
// decoded); the Subject it must show (line breaks typed as blanks); the
// body is the typed text itself, LF line ends.
inline void readBackTable()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("fromAddresses");
    QTest::addColumn<QStringList>("fromNames");
    QTest::addColumn<QStringList>("toAddresses");
    QTest::addColumn<QStringList>("toNames");
    QTest::addColumn<QString>("subjectRead");

    const QString alice = QStringLiteral("alice@zorva.test");
    const QString bob = QStringLiteral("bob@zorva.test");
    const QStringList noName{QString()};

    QTest::newRow("ASCII display name in From")
        << QStringLiteral("Alice Example <alice@zorva.test>") << bob << QStringLiteral("Hello") << QStringLiteral("Hi Bob")
        << QStringList{alice} << QStringList{QStringLiteral("Alice Example")} << QStringList{bob} << noName
        << QStringLiteral("Hello");
    QTest::newRow("non-ASCII display name in From")
        << QStringLiteral("Zo\u00eb Smith <alice@zorva.test>") << bob << QStringLiteral("Hello")
        << QStringLiteral("Hi Bob") << QStringList{alice} << QStringList{QStringLiteral("Zo\u00eb Smith")}
        << QStringList{bob} << noName << QStringLiteral("Hello");
    QTest::newRow("long non-ASCII display name in From")
        << QStringLiteral("\u0396\u03c9\u03ae \u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5 "
                          "\u03c4\u03bf\u03c5 \u039b\u03bf\u03b3\u03b9\u03c3\u03c4\u03b7\u03c1\u03af\u03bf\u03c5 <alice@zorva.test>")
        << bob << QStringLiteral("Hello") << QStringLiteral("Hi Bob") << QStringList{alice}
        << QStringList{QStringLiteral("\u0396\u03c9\u03ae \u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5 "
                                      "\u03c4\u03bf\u03c5 \u039b\u03bf\u03b3\u03b9\u03c3\u03c4\u03b7\u03c1\u03af\u03bf\u03c5")}
        << QStringList{bob} << noName << QStringLiteral("Hello");
    QTest::newRow("a comment in a non-ASCII display name in From")
        << QStringLiteral("Zo\u00eb (work) Smith <alice@zorva.test>") << bob << QStringLiteral("Hello")
        << QStringLiteral("Hi Bob") << QStringList{alice} << QStringList{QStringLiteral("Zo\u00eb Smith")}
        << QStringList{bob} << noName << QStringLiteral("Hello");
    QTest::newRow("non-ASCII comments in To")
        << alice << QStringLiteral("Bob (B\u00fcro) <bob@zorva.test>, carol@zorva.test (\u00c7a va)")
        << QStringLiteral("Hello") << QStringLiteral("Hi all") << QStringList{alice} << noName
        << QStringList{bob, QStringLiteral("carol@zorva.test")} << QStringList{QStringLiteral("Bob"), QString()}
        << QStringLiteral("Hello");
    QTest::newRow("two recipients in To, with names")
        << alice << QStringLiteral("Jos\u00e9 N\u00fa\u00f1ez <jose@zorva.test>, Bob Example <bob@zorva.test>")
        << QStringLiteral("Hello") << QStringLiteral("Hi all") << QStringList{alice} << noName
        << QStringList{QStringLiteral("jose@zorva.test"), bob}
        << QStringList{QStringLiteral("Jos\u00e9 N\u00fa\u00f1ez"), QStringLiteral("Bob Example")} << QStringLiteral("Hello");
    QTest::newRow("three recipients in To, quoted names")
        << alice
        << QStringLiteral("\"M\u00fcller, J\u00f6rg\" <joerg@zorva.test>, \"Smith, Ann\" <ann@zorva.test>, carol@zorva.test")
        << QStringLiteral("Hello") << QStringLiteral("Hi all") << QStringList{alice} << noName
        << QStringList{QStringLiteral("joerg@zorva.test"), QStringLiteral("ann@zorva.test"), QStringLiteral("carol@zorva.test")}
        << QStringList{QStringLiteral("M\u00fcller, J\u00f6rg"), QStringLiteral("Smith, Ann"), QString()}
        << QStringLiteral("Hello");
    QTest::newRow("CR LF typed into a non-ASCII Subject")
        << alice << bob << QStringLiteral("Gr\u00fc\u00dfe\r\nBcc: eve@zorva.test") << QStringLiteral("Hi Bob")
        << QStringList{alice} << noName << QStringList{bob} << noName
        << QStringLiteral("Gr\u00fc\u00dfe Bcc: eve@zorva.test");
    const QString longLine = QStringLiteral("A paragraph typed without Return:") + QStringLiteral(" word").repeated(233) + QStringLiteral("!!");
    QTest::newRow("a 1,200-character body line")
        << alice << bob << QStringLiteral("Long") << QStringLiteral("Hi Bob,\n") + longLine + QStringLiteral("\nBye =\n")
        << QStringList{alice} << noName << QStringList{bob} << noName << QStringLiteral("Long");
    const QString longWord = QStringLiteral("Re: ") + QStringLiteral("y").repeated(1100) + QStringLiteral(" end");
    QTest::newRow("a 1,100-character Subject word")
        << alice << bob << longWord << QStringLiteral("Hi Bob") << QStringList{alice} << noName << QStringList{bob}
        << noName << longWord;
    QTest::newRow("multi-line non-ASCII body")
        << alice << bob << QStringLiteral("Gruss")
        << QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln,\nzweite Zeile\n\n.\ndritte \u2603 Zeile\n")
        << QStringList{alice} << noName << QStringList{bob} << noName << QStringLiteral("Gruss");
    QTest::newRow("no-break space and line separator in the body")
        << alice << bob << QStringLiteral("Typed") << QStringLiteral("a\u00a0b\u2028c\nd") << QStringList{alice}
        << noName << QStringList{bob} << noName << QStringLiteral("Typed");
    QTest::newRow("empty body") << alice << bob << QStringLiteral("Empty") << QString() << QStringList{alice} << noName
                                << QStringList{bob} << noName << QStringLiteral("Empty");
}

// What the standard reader saw in a message.
struct ReadBack
{
    QString error; // set when the reader could not be run
    QStringList fromAddresses, fromNames, toAddresses, toNames;
    // From and To with their encoded-words decoded, comments included.
    QString fromText, toText;
    QStringList defects;
    QString subject;
    QString body;
    int longest = 0;
    // The Date field read as a date (invalid when missing or unreadable),
    // the Message-ID, and how often each field stands in the header.
    QDateTime date;
    QString messageId;
    int dates = 0;
    int messageIds = 0;
};

inline QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &item : v.toArray())
        out << item.toString();
    return out;
}

inline ReadBack readBack(const QByteArray &message)
{
    ReadBack r;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("message.eml")));
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(message) != message.size()) {
        r.error = QStringLiteral("cannot write the message");
        return r;
    }
    file.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZORVA_READBACK), file.fileName()});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        r.error = QStringLiteral("readback.py failed: ") + QString::fromUtf8(python.readAllStandardError());
        return r;
    }
    const QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const QJsonObject from = o.value(QStringLiteral("from")).toObject();
    const QJsonObject to = o.value(QStringLiteral("to")).toObject();
    r.fromAddresses = strings(from.value(QStringLiteral("addresses")));
    r.fromNames = strings(from.value(QStringLiteral("names")));
    r.toAddresses = strings(to.value(QStringLiteral("addresses")));
    r.toNames = strings(to.value(QStringLiteral("names")));
    r.defects = strings(from.value(QStringLiteral("defects"))) + strings(to.value(QStringLiteral("defects")))
                + strings(o.value(QStringLiteral("defects")));
    r.fromText = from.value(QStringLiteral("text")).toString();
    r.toText = to.value(QStringLiteral("text")).toString();
    if (o.value(QStringLiteral("date")).isDouble())
        r.date = QDateTime::fromMSecsSinceEpoch(qint64(o.value(QStringLiteral("date")).toDouble() * 1000), Qt::UTC);
    r.messageId = o.value(QStringLiteral("message_id")).toString();
    r.dates = o.value(QStringLiteral("dates")).toInt();
    r.messageIds = o.value(QStringLiteral("message_ids")).toInt();
    r.subject = o.value(QStringLiteral("subject")).toString();
    r.body = o.value(QStringLiteral("body")).toString();
    r.longest = o.value(QStringLiteral("longest")).toInt();
    return r;
}

// The comments typed in an address text, outermost, with their parentheses.
inline QStringList commentsOf(const QString &typed)
{
    QStringList out;
    int depth = 0, begin = 0;
    bool quoted = false;
    for (int i = 0; i < typed.size(); ++i) {
        const QChar c = typed.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('"') && depth == 0) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('(')) {
            if (depth++ == 0)
                begin = i;
        } else if (!quoted && c == QLatin1Char(')') && depth > 0 && --depth == 0) {
            out << typed.mid(begin, i + 1 - begin);
        }
    }
    return out;
}

// Message-IDs seen by verifyReadBack() in this run, with the send each
// came from (when it was started): a second send must not repeat one.
inline QMap<QString, QDateTime> &seenMessageIds()
{
    static QMap<QString, QDateTime> seen;
    return seen;
}

// Compares a message as read back with the current row of readBackTable();
// a mismatch fails the current test (check QTest::currentTestFailed()).
// The message was built (or sent) between sentAfter and sentBefore: its
// Date must fall there (to the second it holds), and its Message-ID must be
// one of its own. Copies of one send (one per recipient) pass the same
// sentAfter.
inline void verifyReadBack(const QByteArray &message, const QDateTime &sentAfter, const QDateTime &sentBefore)
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, body);
    QFETCH(QStringList, fromAddresses);
    QFETCH(QStringList, fromNames);
    QFETCH(QStringList, toAddresses);
    QFETCH(QStringList, toNames);
    QFETCH(QString, subjectRead);

    const ReadBack r = readBack(message);
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.fromAddresses, fromAddresses);
    // Python's parser keeps the blank between two encoded-words of a
    // display name, which RFC 2047 section 6.2 drops: a name too long for
    // one word, split after one of its blanks, shows two there.
    auto simplified = [](QStringList names) {
        for (QString &name : names)
            name = name.simplified();
        return names;
    };
    QCOMPARE(simplified(r.fromNames), fromNames);
    QCOMPARE(r.toAddresses, toAddresses);
    QCOMPARE(simplified(r.toNames), toNames);
    QCOMPARE(r.subject, subjectRead);
    QCOMPARE(r.body, QString(body).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    QVERIFY2(r.longest <= 998, qPrintable(QString::number(r.longest)));
    QCOMPARE(r.defects, QStringList());
    for (const QString &comment : commentsOf(from))
        QVERIFY2(r.fromText.contains(comment), qPrintable(r.fromText));
    for (const QString &comment : commentsOf(to))
        QVERIFY2(r.toText.contains(comment), qPrintable(r.toText));

    QCOMPARE(r.dates, 1);
    QVERIFY2(r.date.isValid(), message.left(200).constData());
    const QDateTime earliest = sentAfter.addMSecs(-(sentAfter.toMSecsSinceEpoch() % 1000));
    QVERIFY2(r.date >= earliest && r.date <= sentBefore,
             qPrintable(r.date.toString(Qt::ISODate) + QLatin1String(" not within ")
                        + sentAfter.toUTC().toString(Qt::ISODateWithMs) + QLatin1String(" .. ")
                        + sentBefore.toUTC().toString(Qt::ISODateWithMs)));
    QCOMPARE(r.messageIds, 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^<[^<>@\\s]+@[^<>@\\s]+>$")).match(r.messageId).hasMatch(),
             qPrintable(r.messageId));
    QMap<QString, QDateTime> &seen = seenMessageIds();
    QVERIFY2(!seen.contains(r.messageId) || seen.value(r.messageId) == sentAfter,
             qPrintable(QLatin1String("two sends with one Message-ID: ") + r.messageId));
    seen.insert(r.messageId, sentAfter);
}

} // namespace zorva::mailtest
