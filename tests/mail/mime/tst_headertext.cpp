// Header values as the inbox rows show them: unfolding, RFC 2047
// encoded-words in any charset Qt knows, 8-bit bytes, and nothing that
// breaks or reorders the row.

#include "mail/mime/headertext.h"

#include <QTest>

using zorva::mail::displayHeader;

// Checks that displayHeader turns the raw bytes of a header value into one line of text for
// display. The table in displayHeader_data pairs raw bytes with the expected string, and
// displayHeader compares them row by row. The rows go from unfolding and decoding, through words
// that must stay as they were written, to characters that have to be replaced or dropped after
// decoding.
class TestHeaderText : public QObject
{
    Q_OBJECT

private slots:
    void displayHeader_data();
    void displayHeader();
};

void TestHeaderText::displayHeader_data()
{
    // The input is bytes and not QString, because a header may hold raw 8-bit data whose charset
    // is yet to be settled.
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << QByteArray("Hello there") << QString("Hello there");
    QTest::newRow("empty") << QByteArray("") << QString("");
    QTest::newRow("unfold CRLF and LF, tab to blank")
        << QByteArray("a long\r\n subject\n\tline") << QString("a long subject line");
    QTest::newRow("Q, lower case, underscore") << QByteArray("=?utf-8?q?Caf=C3=A9_au_lait?=")
                                               << QString::fromUtf8("Café au lait");
    QTest::newRow("B, upper case") << QByteArray("=?UTF-8?B?w6lsYW4=?=") << QString::fromUtf8("élan");
    QTest::newRow("ISO-8859-1") << QByteArray("=?iso-8859-1?Q?caf=e9?=") << QString::fromUtf8("café");
    QTest::newRow("GB2312") << QByteArray("=?gb2312?b?xOO6ww==?=") << QString::fromUtf8("你好");
    QTest::newRow("ISO-2022-JP") << QByteArray("=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=")
                                 << QString::fromUtf8("こんにちは");
    QTest::newRow("RFC 2231 language suffix") << QByteArray("=?utf-8*en?q?hi?=") << QString("hi");
    QTest::newRow("text around a word keeps its blanks")
        << QByteArray("Re: =?utf-8?q?caf=C3=A9?= today") << QString::fromUtf8("Re: café today");
    // Blanks and folds between neighbouring encoded-words vanish, so "one" and "two" touch. The
    // blank before "three" survives because it is the underscore inside the last word.
    QTest::newRow("adjacent words joined, blanks dropped")
        << QByteArray("=?utf-8?q?one?=  =?utf-8?b?dHdv?=\r\n =?UTF-8?q?_three?=") << QString("onetwo three");
    // The byte C3 ends the first word and A9 starts the second. Only joining the bytes before
    // decoding UTF-8 gives é; decoding word by word would give two broken characters.
    QTest::newRow("character split across words")
        << QByteArray("=?utf-8?q?caf=C3?= =?utf-8?q?=A9?=") << QString::fromUtf8("café");
    // Here the bytes must not be joined: E9 is é in ISO-8859-1 and C3 A8 is è in UTF-8, so each
    // word is decoded in its own charset.
    QTest::newRow("neighbours in different charsets")
        << QByteArray("=?iso-8859-1?q?=E9?= =?utf-8?q?=C3=A8?=") << QString::fromUtf8("éè");
    QTest::newRow("word glued to text") << QByteArray("x=?utf-8?q?y?=z") << QString("xyz");
    QTest::newRow("word inside quotes")
        << QByteArray("\"=?utf-8?q?J=C3=BCrgen?=\" <j@example.de>") << QString::fromUtf8("\"Jürgen\" <j@example.de>");
    QTest::newRow("unknown charset stays") << QByteArray("=?x-no-such?q?abc?=") << QString("=?x-no-such?q?abc?=");
    QTest::newRow("bad base64 stays") << QByteArray("=?utf-8?b?w6l*?=") << QString("=?utf-8?b?w6l*?=");
    // Five base64 characters leave one over after a group of four. Its 6 bits cannot make a byte,
    // so the word is shown as written.
    QTest::newRow("base64 remainder one stays") << QByteArray("=?utf-8?b?w6lsY?=") << QString("=?utf-8?b?w6lsY?=");
    // Blanks are dropped only between two words that both decode. The middle word does not, so the
    // blanks on both sides of it stay.
    QTest::newRow("undecodable word keeps the blanks around it")
        << QByteArray("=?utf-8?q?a?= =?x-bad?q?b?= =?utf-8?q?c?=") << QString("a =?x-bad?q?b?= c");
    QTest::newRow("unknown encoding letter stays") << QByteArray("=?utf-8?x?abc?=") << QString("=?utf-8?x?abc?=");
    QTest::newRow("blank inside is no word") << QByteArray("=?utf-8?q?a b?=") << QString("=?utf-8?q?a b?=");
    QTest::newRow("unclosed word") << QByteArray("=?utf-8?q?abc") << QString("=?utf-8?q?abc");
    QTest::newRow("stray =? then a word") << QByteArray("a =? =?utf-8?q?b?=") << QString("a =? b");
    // ZZ is no hex pair, so the equals sign stays as text. Unlike bad base64, this does not stop
    // the word from being decoded.
    QTest::newRow("Q bad escape taken literally") << QByteArray("=?utf-8?q?a=ZZb?=") << QString("a=ZZb");
    QTest::newRow("8-bit UTF-8") << QByteArray("Jos\xc3\xa9 \xf0\x9f\x93\xa7") << QString::fromUtf8("José 📧");
    QTest::newRow("8-bit Latin-1 byte") << QByteArray("Jos\xe9 M\xfcller") << QString::fromUtf8("Jos\uFFFD M\uFFFDller");
    // What an encoded-word carries must not break or reorder the row.
    QTest::newRow("CR LF inside an encoded-word")
        << QByteArray("=?utf-8?q?two=0D=0Alines?=") << QString("two  lines");
    // Five controls, one of them the two bytes C2 85 for U+0085, each become one blank. NUL is
    // among them, and the f after it must not be lost.
    QTest::newRow("C0 controls, DEL and a C1 control")
        << QByteArray("=?utf-8?q?a=07b=1Bc=7Fd=C2=85e=00f?=") << QString("a b c d e f");
    // E2 80 A8 is U+2028 and E2 80 A9 is U+2029. The last one stands outside the word as raw
    // bytes, so replacement has to cover both sources. Its blank follows an ordinary one, hence
    // two before x.
    QTest::newRow("line and paragraph separators: no forged second row")
        << QByteArray("=?utf-8?q?Invoice=E2=80=A8Your_Bank_<service@bank.test>_|_locked=E2=80=A9!?= \xe2\x80\xa8x")
        << QString("Invoice Your Bank <service@bank.test> | locked !  x");
    QTest::newRow("raw tab and DEL bytes") << QByteArray("x\ty\x7fz") << QString("x y z");
    // U+202E is removed without a blank in its place, so the letters show in the order they are
    // stored.
    QTest::newRow("right-to-left override dropped")
        << QByteArray("=?utf-8?q?invoice_=E2=80=AEfdp.exe?=") << QString("invoice fdp.exe");
    QTest::newRow("embeddings and isolates dropped, marks kept")
        << QByteArray("=?utf-8?b?4oCqYeKAq2LigKxj4oGmZOKBp2XigajigalmIOKAjw==?=") << QString::fromUtf8("abcdef ‏");
    // FF cannot occur in UTF-8. It becomes U+FFFD and the rest is still decoded, unlike a word in
    // an unknown charset, which stays raw.
    QTest::newRow("invalid bytes in a UTF-8 word") << QByteArray("=?utf-8?q?a=FFb?=") << QString::fromUtf8("a\uFFFDb");
}

void TestHeaderText::displayHeader()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, shown);
    // The qualified name is needed in spite of the using line above, because the slot of the same
    // name hides it inside the class.
    QCOMPARE(zorva::mail::displayHeader(raw), shown);
}

QTEST_GUILESS_MAIN(TestHeaderText)
#include "tst_headertext.moc"
