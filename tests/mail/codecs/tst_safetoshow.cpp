// The tests' rule for text safe to show (safetoshow.h), one character of
// each class a row, checked against the product's own cleaning: a text is
// safe exactly when cleanedText() leaves it as it is, and whatever
// cleanedText() gives is safe.

#include "mail/codecs/mailchars.h"
#include "safetoshow.h"

#include <QTest>

using zorva::mailtest::firstUnsafe;
using zorva::mailtest::safeToShow;

class TestSafeToShow : public QObject
{
    Q_OBJECT

private slots:
    void oneCharacter_data();
    void oneCharacter();
};

void TestSafeToShow::oneCharacter_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("safe");

    // Shown as they are, the neighbours of each unsafe range among them.
    QTest::newRow("space") << QString(QChar(0x20)) << true;
    QTest::newRow("tilde") << QString(QChar(0x7e)) << true;
    QTest::newRow("no-break space, after C1") << QString(QChar(0xa0)) << true;
    QTest::newRow("letter beyond ASCII") << QString(QChar(0xe9)) << true;
    QTest::newRow("left-to-right mark") << QString(QChar(0x200e)) << true;
    QTest::newRow("right-to-left mark") << QString(QChar(0x200f)) << true;
    QTest::newRow("hyphenation point, before U+2028") << QString(QChar(0x2027)) << true;
    QTest::newRow("narrow no-break space, after U+202E") << QString(QChar(0x202f)) << true;
    QTest::newRow("U+2065, before the isolates") << QString(QChar(0x2065)) << true;
    QTest::newRow("U+206A, after the isolates") << QString(QChar(0x206a)) << true;
    QTest::newRow("replacement character") << QString(QChar(0xfffd)) << true;
    QTest::newRow("surrogate pair") << QString::fromUtf8("\xf0\x9f\x98\x80") << true;

    // C0 controls, tab and line ends included, and DEL.
    QTest::newRow("NUL") << QString(QChar(0x00)) << false;
    QTest::newRow("tab") << QString(QChar(0x09)) << false;
    QTest::newRow("LF") << QString(QChar(0x0a)) << false;
    QTest::newRow("CR") << QString(QChar(0x0d)) << false;
    QTest::newRow("ESC") << QString(QChar(0x1b)) << false;
    QTest::newRow("U+001F") << QString(QChar(0x1f)) << false;
    QTest::newRow("DEL") << QString(QChar(0x7f)) << false;
    // C1 controls.
    QTest::newRow("U+0080") << QString(QChar(0x80)) << false;
    QTest::newRow("NEL") << QString(QChar(0x85)) << false;
    QTest::newRow("CSI") << QString(QChar(0x9b)) << false;
    QTest::newRow("U+009F") << QString(QChar(0x9f)) << false;
    // Line and paragraph separators.
    QTest::newRow("line separator") << QString(QChar(0x2028)) << false;
    QTest::newRow("paragraph separator") << QString(QChar(0x2029)) << false;
    // Bidirectional embeddings, overrides and isolates.
    QTest::newRow("left-to-right embedding") << QString(QChar(0x202a)) << false;
    QTest::newRow("right-to-left embedding") << QString(QChar(0x202b)) << false;
    QTest::newRow("pop directional formatting") << QString(QChar(0x202c)) << false;
    QTest::newRow("left-to-right override") << QString(QChar(0x202d)) << false;
    QTest::newRow("right-to-left override") << QString(QChar(0x202e)) << false;
    QTest::newRow("left-to-right isolate") << QString(QChar(0x2066)) << false;
    QTest::newRow("right-to-left isolate") << QString(QChar(0x2067)) << false;
    QTest::newRow("first strong isolate") << QString(QChar(0x2068)) << false;
    QTest::newRow("pop directional isolate") << QString(QChar(0x2069)) << false;
}

void TestSafeToShow::oneCharacter()
{
    QFETCH(QString, character);
    QFETCH(bool, safe);

    const QString text = QStringLiteral("ab") + character + QStringLiteral("cd");
    QCOMPARE(safeToShow(text), safe);
    QCOMPARE(firstUnsafe(text), safe ? -1 : 2);
    QCOMPARE(safeToShow(character), safe);
    // The rule is the cleaning's: what it changes is unsafe, what it gives
    // is safe.
    QCOMPARE(zorva::mail::cleanedText(text) == text, safe);
    QVERIFY(safeToShow(zorva::mail::cleanedText(text)));
}

QTEST_GUILESS_MAIN(TestSafeToShow)
#include "tst_safetoshow.moc"
