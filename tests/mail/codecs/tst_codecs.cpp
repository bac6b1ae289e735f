// The mail codecs on their own: base64 and quoted-printable for bodies and
// for encoded-words, uudecoding, hex digits, and the cleaning of outside
// text before it is shown.

#include "base64.h"
#include "mailchars.h"
#include "quotedprintable.h"
#include "uuencode.h"

#include <QTest>

using namespace zorva::mail;

Q_DECLARE_METATYPE(zorva::mail::Base64Rules)
Q_DECLARE_METATYPE(zorva::mail::QuotedPrintableRules)

class TestCodecs : public QObject
{
    Q_OBJECT

private slots:
    void base64_data();
    void base64();
    void quotedPrintable_data();
    void quotedPrintable();
    void quotedPrintableEncoding_data();
    void quotedPrintableEncoding();
    void uuencode_data();
    void uuencode();
    void hexDigits();
    void cleanedText_data();
    void cleanedText();
};

void TestCodecs::base64_data()
{
    QTest::addColumn<Base64Rules>("rules");
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("decoded");

    const auto body = Base64Rules::Body;
    const auto word = Base64Rules::EncodedWord;
    QTest::newRow("body: junk skipped, padding supplied")
        << body << QByteArray("SG*V$s b\r\nG8") << true << QByteArray("Hello");
    QTest::newRow("body: remainder two") << body << QByteArray("SA") << true << QByteArray("H");
    QTest::newRow("body: remainder three") << body << QByteArray("SGk") << true << QByteArray("Hi");
    QTest::newRow("body: remainder one fails") << body << QByteArray("SGVsb") << false << QByteArray();
    QTest::newRow("body: empty") << body << QByteArray("") << true << QByteArray("");
    QTest::newRow("body: every byte value")
        << body << QByteArray("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BB"
                              "QkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKD"
                              "hIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TF"
                              "xsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==")
        << true << [] { QByteArray all; for (int i = 0; i < 256; ++i) all += char(i); return all; }();
    QTest::newRow("body: padding on every line ends a quantum")
        << body << QByteArray("QQ==\r\nQg==\r\n") << true << QByteArray("AB");
    QTest::newRow("body: one padding sign, then more")
        << body << QByteArray("QUI=\r\nQw==\r\nREVG\r\n") << true << QByteArray("ABCDEF");
    QTest::newRow("body: padding after a single character fails")
        << body << QByteArray("Q=\r\nQUJD") << false << QByteArray();
    QTest::newRow("word: whole quanta") << word << QByteArray("w6lsYW4=") << true << QByteArray("\xc3\xa9lan");
    QTest::newRow("word: missing padding supplied") << word << QByteArray("QQ") << true << QByteArray("A");
    QTest::newRow("word: character outside the alphabet fails") << word << QByteArray("w6l*") << false << QByteArray();
    QTest::newRow("word: text after the padding fails") << word << QByteArray("QQ==Qg==") << false << QByteArray();
    QTest::newRow("word: remainder one fails") << word << QByteArray("w6lsY") << false << QByteArray();
}

void TestCodecs::base64()
{
    QFETCH(Base64Rules, rules);
    QFETCH(QByteArray, encoded);
    QFETCH(bool, ok);
    QFETCH(QByteArray, decoded);
    QByteArray out = "left over";
    QCOMPARE(decodeBase64(encoded.constData(), encoded.size(), out, rules), ok);
    QCOMPARE(out, decoded);
}

void TestCodecs::quotedPrintable_data()
{
    QTest::addColumn<QuotedPrintableRules>("rules");
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("decoded");

    const auto body = QuotedPrintableRules::Body;
    const auto word = QuotedPrintableRules::EncodedWord;
    QTest::newRow("body: escapes, soft breaks, both cases of hex")
        << body << QByteArray("a=3Db=3d=\r\nc=\nd") << QByteArray("a=b=cd");
    QTest::newRow("body: trailing blanks dropped, inner kept")
        << body << QByteArray("a  b  \r\nc\t\nd ") << QByteArray("a  b\r\nc\nd");
    QTest::newRow("body: stray = stays") << body << QByteArray("1=2 =G0 =4") << QByteArray("1=2 =G0 =4");
    QTest::newRow("body: = at the end is a soft break") << body << QByteArray("end=") << QByteArray("end");
    QTest::newRow("body: underscore is itself") << body << QByteArray("a_b") << QByteArray("a_b");
    QTest::newRow("word: underscore, escapes") << word << QByteArray("Caf=C3=A9_au_lait")
                                               << QByteArray("Caf\xc3\xa9 au lait");
    QTest::newRow("word: = at the end stays") << word << QByteArray("end=") << QByteArray("end=");
    QTest::newRow("word: stray = stays") << word << QByteArray("=G0=4") << QByteArray("=G0=4");
}

void TestCodecs::quotedPrintable()
{
    QFETCH(QuotedPrintableRules, rules);
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, decoded);
    QCOMPARE(decodeQuotedPrintable(encoded.constData(), encoded.size(), rules), decoded);
}

void TestCodecs::quotedPrintableEncoding_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("printable text and hard line breaks as they are")
        << QByteArray("Hello, world!\r\n\r\nsecond line") << QByteArray("Hello, world!\r\n\r\nsecond line");
    QTest::newRow("= and 8-bit bytes escaped") << QByteArray("a=b\xc3\xa9") << QByteArray("a=3Db=C3=A9");
    QTest::newRow("blank and tab before a line end or the end escaped, inner ones kept")
        << QByteArray("a b\tc \r\nd\t") << QByteArray("a b\tc=20\r\nd=09");
    QTest::newRow("lone CR and LF escaped") << QByteArray("a\rb\nc") << QByteArray("a=0Db=0Ac");
    QTest::newRow("long line: soft breaks, 76 characters a line")
        << QByteArray(200, 'x')
        << QByteArray(QByteArray(75, 'x') + "=\r\n" + QByteArray(75, 'x') + "=\r\n" + QByteArray(50, 'x'));
    QTest::newRow("76 characters before a hard break: no soft break")
        << QByteArray(QByteArray(76, 'x') + "\r\ny") << QByteArray(QByteArray(76, 'x') + "\r\ny");
    QTest::newRow("an escape is never split")
        << QByteArray(QByteArray(74, 'x') + "\xc3\xa9") << QByteArray(QByteArray(74, 'x') + "=\r\n=C3=A9");
    QTest::newRow("a line would begin \"From \": its F escaped, after a soft break too")
        << QByteArray("From here\r\n" + QByteArray(75, 'x') + "From me\r\nFrom")
        << QByteArray("=46rom here\r\n" + QByteArray(75, 'x') + "=\r\n=46rom me\r\nFrom");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

// The encoding, and the decoder giving the data back from it.
void TestCodecs::quotedPrintableEncoding()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, encoded);
    const QByteArray got = encodeQuotedPrintable(data);
    QCOMPARE(got, encoded);
    for (const QByteArray &line : got.split('\n'))
        QVERIFY2(line.size() <= 76 + 1, line.constData());
    QCOMPARE(decodeQuotedPrintable(got.constData(), got.size()), data);
}

void TestCodecs::uuencode_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("decoded");

    QTest::newRow("one line") << QByteArray("begin 600 f\r\n%2&5L;&\\`\r\n`\r\nend\r\n") << true << QByteArray("Hello");
    QTest::newRow("after a preamble, line cut short")
        << QByteArray("some text\r\nbegin 644 a b\r\n%2&5L\r\nend") << true << QByteArray("Hel\0\0", 5);
    QTest::newRow("begin line without mode") << QByteArray("begin f\r\n%2&5L;&\\`\r\nend\r\n") << false << QByteArray();
    QTest::newRow("without end line") << QByteArray("begin 644 f\r\n%2&5L;&\\`\r\n") << false << QByteArray();
    QTest::newRow("character out of range")
        << QByteArray("begin 644 f\r\n%2&5l;&\\`\r\nend\r\n") << false << QByteArray();
}

void TestCodecs::uuencode()
{
    QFETCH(QByteArray, encoded);
    QFETCH(bool, ok);
    QFETCH(QByteArray, decoded);
    QByteArray out = "left over";
    QCOMPARE(decodeUuencode(encoded.constData(), encoded.size(), out), ok);
    QCOMPARE(out, decoded);
}

void TestCodecs::hexDigits()
{
    const QByteArray digits = "0123456789abcdef";
    for (int v = 0; v < 16; ++v) {
        QCOMPARE(hexValue(digits.at(v)), v);
        QCOMPARE(hexValue(char(QChar::toUpper(uint(uchar(digits.at(v)))))), v);
    }
    // The neighbours of each range in ASCII.
    for (char c : QByteArray("/:@G`g \0\xff", 9))
        QCOMPARE(hexValue(c), -1);
}

void TestCodecs::cleanedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("cleaned");

    QTest::newRow("plain") << QString("Mailbox unknown") << -1 << QString("Mailbox unknown");
    QTest::newRow("C0 controls and DEL become blanks")
        << QString::fromLatin1("a\r\nb\tc\x1b[31md\x7f" "e\x01") << -1 << QString("a  b c [31md e ");
    QTest::newRow("NUL becomes a blank") << QString::fromLatin1("a\0b", 3) << -1 << QString("a b");
    QTest::newRow("C1 controls become blanks")
        << QString::fromUtf8("a\xc2\x80" "b\xc2\x85" "c\xc2\x9b" "d\xc2\x9f" "e") << -1 << QString("a b c d e");
    QTest::newRow("the letters next to C1 stay") << QString::fromUtf8("\xc2\xa0\xc3\xa9") << -1
                                                 << QString::fromUtf8("\xc2\xa0\xc3\xa9");
    QTest::newRow("embeddings and overrides dropped")
        << QString::fromUtf8("a\xe2\x80\xaa" "b\xe2\x80\xab" "c\xe2\x80\xac" "d\xe2\x80\xad" "e\xe2\x80\xae" "f")
        << -1 << QString("abcdef");
    QTest::newRow("isolates dropped")
        << QString::fromUtf8("a\xe2\x81\xa6" "b\xe2\x81\xa7" "c\xe2\x81\xa8" "d\xe2\x81\xa9" "e") << -1
        << QString("abcde");
    QTest::newRow("directional marks stay") << QString::fromUtf8("a\xe2\x80\x8e" "b\xe2\x80\x8f" "c") << -1
                                            << QString::fromUtf8("a\xe2\x80\x8e" "b\xe2\x80\x8f" "c");
    QTest::newRow("cut, marked") << QString("abcdefgh") << 5 << QString("abcde...");
    QTest::newRow("at the limit, not cut") << QString("abcde") << 5 << QString("abcde");
    QTest::newRow("cut never splits a surrogate pair")
        << QString::fromUtf8("ab\xf0\x9f\x98\x80" "cd") << 3 << QString("ab...");
}

void TestCodecs::cleanedText()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, cleaned);
    QCOMPARE(zorva::mail::cleanedText(text, maxLength), cleaned);
}

QTEST_GUILESS_MAIN(TestCodecs)
#include "tst_codecs.moc"
