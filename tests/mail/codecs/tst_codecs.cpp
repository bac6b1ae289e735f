// The mail codecs on their own: base64 and quoted-printable for bodies and
// for encoded-words, RFC 2047 encoded-words both ways, RFC 2231
// parameters, uudecoding, hex digits, the character classes of addresses
// and the comment scanner, and the cleaning of outside text before it is
// shown.

#include "mail/codecs/base64.h"
#include "mail/codecs/encodedword.h"
#include "mail/codecs/mailchars.h"
#include "mail/codecs/quotedprintable.h"
#include "mail/codecs/rfc2231.h"
#include "mail/codecs/uuencode.h"

#include <QTest>

using namespace zorva::mail;

// Feeds hand-written inputs to each decoder, encoder and scanner and compares the exact bytes,
// text or index that comes back. Qt Test runs a slot ending in _data first, then runs its namesake
// once for each row, so the rows share nothing and can be reordered or extended freely. The two
// writers, encodeQuotedPrintable and encodeWords, also have their output passed back through the
// matching reader, which ties both directions to one table. The rule enums are declared as meta
// types so that a table column can carry them to QFETCH.
Q_DECLARE_METATYPE(zorva::mail::Base64Rules)
Q_DECLARE_METATYPE(zorva::mail::QuotedPrintableRules)
Q_DECLARE_METATYPE(zorva::mail::WordEncoding)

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
    void encodedWordsRoundTrip_data();
    void encodedWordsRoundTrip();
    void decodeWords_data();
    void decodeWords();
    void parameterValue_data();
    void parameterValue();
    void uuencode_data();
    void uuencode();
    void hexDigits();
    void addressCharClasses_data();
    void addressCharClasses();
    void commentEnd_data();
    void commentEnd();
    void cleanedText_data();
    void cleanedText();
};

void TestCodecs::base64_data()
{
    // Column names and types must match the QFETCH lines of base64() exactly, and each row streams
    // its values in this column order; a mismatch shows up only when the test runs.
    QTest::addColumn<Base64Rules>("rules");
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("decoded");

    // The two rule sets differ in what they forgive: Body skips characters outside the alphabet
    // and goes on after padding, while EncodedWord fails on both. Either one accepts missing
    // padding.
    const auto body = Base64Rules::Body;
    const auto word = Base64Rules::EncodedWord;
    // Without the junk, SGVsbG8 is left: SGVs gives three bytes, and the remaining three
    // characters hold 18 bits, enough for two more, so five in all.
    QTest::newRow("body: junk skipped, padding supplied")
        << body << QByteArray("SG*V$s b\r\nG8") << true << QByteArray("Hello");
    QTest::newRow("body: remainder two") << body << QByteArray("SA") << true << QByteArray("H");
    QTest::newRow("body: remainder three") << body << QByteArray("SGk") << true << QByteArray("Hi");
    // The fifth character brings only 6 bits, less than a byte, so the input is refused as a whole
    // and the three bytes already complete are not handed out.
    QTest::newRow("body: remainder one fails") << body << QByteArray("SGVsb") << false << QByteArray();
    QTest::newRow("body: empty") << body << QByteArray("") << true << QByteArray("");
    // 256 bytes are 85 groups of three and one byte over, hence the two padding signs at the end.
    // The expected value is built in a loop because it contains NUL, at which a plain literal
    // would end.
    QTest::newRow("body: every byte value")
        << body << QByteArray("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BB"
                              "QkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKD"
                              "hIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TF"
                              "xsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==")
        << true << [] { QByteArray all; for (int i = 0; i < 256; ++i) all += char(i); return all; }();
    // Encoders that pad line by line produce this. Stopping at the first padding sign would give A
    // alone and lose the B.
    QTest::newRow("body: padding on every line ends a quantum")
        << body << QByteArray("QQ==\r\nQg==\r\n") << true << QByteArray("AB");
    // QUI= gives AB, Qw== gives C and REVG gives DEF, so after padding the count of four has to
    // start afresh.
    QTest::newRow("body: one padding sign, then more")
        << body << QByteArray("QUI=\r\nQw==\r\nREVG\r\n") << true << QByteArray("ABCDEF");
    QTest::newRow("body: padding after a single character fails")
        << body << QByteArray("Q=\r\nQUJD") << false << QByteArray();
    QTest::newRow("word: whole quanta") << word << QByteArray("w6lsYW4=") << true << QByteArray("\xc3\xa9lan");
    QTest::newRow("word: missing padding supplied") << word << QByteArray("QQ") << true << QByteArray("A");
    QTest::newRow("word: character outside the alphabet fails") << word << QByteArray("w6l*") << false << QByteArray();
    // The body rules would read this as AB, as in the row with padding on each line; an
    // encoded-word has room for one padded end only.
    QTest::newRow("word: text after the padding fails") << word << QByteArray("QQ==Qg==") << false << QByteArray();
    QTest::newRow("word: remainder one fails") << word << QByteArray("w6lsY") << false << QByteArray();
}

void TestCodecs::base64()
{
    QFETCH(Base64Rules, rules);
    QFETCH(QByteArray, encoded);
    QFETCH(bool, ok);
    QFETCH(QByteArray, decoded);
    // Filled beforehand so that the comparison below proves the decoder replaces the old content
    // rather than appending to it, and leaves the array empty when it fails.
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
    // The first two escapes give = signs; the last two = signs stand before a CRLF and a bare LF,
    // and both vanish together with their line end.
    QTest::newRow("body: escapes, soft breaks, both cases of hex")
        << body << QByteArray("a=3Db=3d=\r\nc=\nd") << QByteArray("a=b=cd");
    // Blanks before a line end or the end of the data count as added in transport. The line ends
    // themselves come through unchanged, CRLF as CRLF and LF as LF.
    QTest::newRow("body: trailing blanks dropped, inner kept")
        << body << QByteArray("a  b  \r\nc\t\nd ") << QByteArray("a  b\r\nc\nd");
    // An = becomes a byte only with two hex digits after it. Here 2 is followed by a blank, G is
    // no digit and =4 ends too early, so the text is kept literally instead of failing.
    QTest::newRow("body: stray = stays") << body << QByteArray("1=2 =G0 =4") << QByteArray("1=2 =G0 =4");
    QTest::newRow("body: = at the end is a soft break") << body << QByteArray("end=") << QByteArray("end");
    QTest::newRow("body: underscore is itself") << body << QByteArray("a_b") << QByteArray("a_b");
    QTest::newRow("word: underscore, escapes") << word << QByteArray("Caf=C3=A9_au_lait")
                                               << QByteArray("Caf\xc3\xa9 au lait");
    // An encoded-word has no soft line breaks, so the sign that the body rules drop is ordinary
    // text here.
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
    // The decoder drops blanks at a line end, so leaving these bare would lose them on the way
    // back; =20 and =09 make the line end in a visible character.
    QTest::newRow("blank and tab before a line end or the end escaped, inner ones kept")
        << QByteArray("a b\tc \r\nd\t") << QByteArray("a b\tc=20\r\nd=09");
    // Only the pair CRLF counts as a line break of the text. A CR or LF by itself is data and has
    // to come back as the same single byte.
    QTest::newRow("lone CR and LF escaped") << QByteArray("a\rb\nc") << QByteArray("a=0Db=0Ac");
    // A soft-broken line holds 75 characters of data, as its = takes the 76th place: 200 splits
    // into 75, 75 and 50.
    QTest::newRow("long line: soft breaks, 76 characters a line")
        << QByteArray(200, 'x')
        << QByteArray(QByteArray(75, 'x') + "=\r\n" + QByteArray(75, 'x') + "=\r\n" + QByteArray(50, 'x'));
    // The = is needed only where a line continues, so the encoder has to look ahead: with a hard
    // break next, all 76 places may hold data.
    QTest::newRow("76 characters before a hard break: no soft break")
        << QByteArray(QByteArray(76, 'x') + "\r\ny") << QByteArray(QByteArray(76, 'x') + "\r\ny");
    // After 74 characters, =C3 would end at column 77. The whole escape moves to the next line,
    // and the first line closes at 75 characters with its =.
    QTest::newRow("an escape is never split")
        << QByteArray(QByteArray(74, 'x') + "\xc3\xa9") << QByteArray(QByteArray(74, 'x') + "=\r\n=C3=A9");
    // In the mbox format a line beginning with "From " starts a new message. The check must also
    // cover lines made by soft breaking, as the second one here; the last From has no blank after
    // it and stays as it is.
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
    // Splitting at LF leaves the CR on the line, hence the one extra character. Bare LFs in the
    // data are escaped, so each LF found here belongs to a CRLF.
    for (const QByteArray &line : got.split('\n'))
        QVERIFY2(line.size() <= 76 + 1, line.constData());
    // Called without rules, so this also holds the decoder's default to removing soft breaks.
    QCOMPARE(decodeQuotedPrintable(got.constData(), got.size()), data);
}

// The writer's words, exactly, and the reader giving the text back from
// them: one table for both directions.
void TestCodecs::encodedWordsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    // The limits count the whole word, including the 12 characters of =?utf-8?q? and ?=. The first
    // has its own limit, which lets a caller leave room for text already on the line.
    QTest::addColumn<int>("firstLimit");
    QTest::addColumn<int>("laterLimit");
    QTest::addColumn<bool>("atBlanks");
    QTest::addColumn<WordEncoding>("encoding"); // what preferredEncoding must choose
    QTest::addColumn<QByteArrayList>("words");

    const auto B = WordEncoding::B;
    const auto Q = WordEncoding::Q;
    // A literal underscore must become =5F, because a bare one reads back as a blank.
    QTest::newRow("Q: blank as underscore, phrase specials escaped")
        << QString::fromUtf8("Un café avec du pain et du beurre (doux)_?") << 75 << 75 << false << Q
        << QByteArrayList{"=?utf-8?q?Un_caf=C3=A9_avec_du_pain_et_du_beurre_=28doux=29=5F=3F?="};
    // Q needs 6 letters and two escapes, 12 characters; B turns the 8 bytes into 12 as well. A tie
    // goes to Q, which stays partly readable.
    QTest::newRow("Q when both are equally long") << QString::fromUtf8("abcdefé") << 75 << 75 << false << Q
                                                  << QByteArrayList{"=?utf-8?q?abcdef=C3=A9?="};
    // Six Greek letters are 12 bytes: 36 characters as Q escapes, 16 in base64.
    QTest::newRow("B when shorter") << QString::fromUtf8("Ελλάδα") << 75 << 75 << false << B
                                    << QByteArrayList{"=?utf-8?b?zpXOu867zqzOtM6x?="};
    // A limit of 30 leaves 18 characters, so 16 of base64, which is 12 bytes or six letters. The
    // limit of 40 leaves 28, exactly the 21 bytes that remain.
    QTest::newRow("B: split on whole characters within the limits")
        << QString::fromUtf8("Ελληνικά γράμματα") << 30 << 40 << false << B
        << QByteArrayList{"=?utf-8?b?zpXOu867zrfOvc65?=", "=?utf-8?b?zrrOrCDOs8+BzqzOvM68zrHPhM6x?="};
    // The first word is 20 characters long. Both escapes of the last letter would bring it to 26,
    // over the limit of 22, so they move together.
    QTest::newRow("Q: an escape and a character never split")
        << QString::fromUtf8("abcdefghé") << 22 << 22 << false << Q
        << QByteArrayList{"=?utf-8?q?abcdefgh?=", "=?utf-8?q?=C3=A9?="};
    // The first word ends at 27 characters, although three more would fit: with atBlanks set,
    // Jones is not cut in two. The blank stays inside the first word, since blanks between words
    // are lost in reading.
    QTest::newRow("Q: at blanks, words break after the text's own blanks")
        << QString::fromUtf8("Zoë Smith Jones") << 30 << 30 << true << Q
        << QByteArrayList{"=?utf-8?q?Zo=C3=AB_Smith_?=", "=?utf-8?q?Jones?="};
    // The word is 20 characters against a limit of 10. Exceeding the limit is the way out here,
    // because splitting is not allowed and dropping the character would lose text.
    QTest::newRow("a character longer than the limit still gets its word")
        << QString::fromUtf8("📧") << 10 << 10 << false << B << QByteArrayList{"=?utf-8?b?8J+Tpw==?="};
    QTest::newRow("empty text, no word") << QString() << 75 << 75 << false << Q << QByteArrayList{};
}

void TestCodecs::encodedWordsRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, firstLimit);
    QFETCH(int, laterLimit);
    QFETCH(bool, atBlanks);
    QFETCH(WordEncoding, encoding);
    QFETCH(QByteArrayList, words);
    const QByteArray utf8 = text.toUtf8();
    // Both functions work on the UTF-8 bytes, so the choice of encoding rests on byte counts and
    // not on the number of characters.
    QCOMPARE(preferredEncoding(utf8), encoding);
    const QByteArrayList got = encodeWords(utf8, encoding, firstLimit, laterLimit, atBlanks);
    QCOMPARE(got, words);
    // The words, blank-separated as a header line holds them, read back
    // as the text.
    QCOMPARE(zorva::mail::decodeWords(got.join(' ')), text);
    // And in the other encoding too.
    const WordEncoding other = encoding == WordEncoding::B ? WordEncoding::Q : WordEncoding::B;
    // Only the way back is checked here, since the table lists words for the preferred encoding
    // alone.
    QCOMPARE(zorva::mail::decodeWords(encodeWords(utf8, other, firstLimit, laterLimit, atBlanks).join(' ')), text);
}

// What the reader does beyond the writer's words; header display cases
// (unfolding, cleaning) are the header text's.
void TestCodecs::decodeWords_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("other charsets, upper-case letters")
        << QByteArray("=?ISO-8859-1?Q?caf=E9?= =?GB2312?B?xOO6ww==?=") << QString::fromUtf8("café你好");
    QTest::newRow("blanks between words dropped, text around kept")
        << QByteArray("Re: =?utf-8?q?a?=  \t=?utf-8?q?b?= c") << QString("Re: ab c");
    // The second é has its two bytes in separate words. The reader must join the bytes of
    // neighbouring words before converting them, or each half would become a replacement
    // character. The first word is B and the others Q, so joining goes across encodings too.
    QTest::newRow("a character split across words")
        << QByteArray("=?utf-8?b?w6k=?= =?utf-8?q?=C3?= =?utf-8?q?=A9?=") << QString::fromUtf8("éé");
    QTest::newRow("language suffix ignored") << QByteArray("=?utf-8*de?q?gr=C3=BC=C3=9F?=") << QString::fromUtf8("grüß");
    // The three fail for different reasons: an unknown charset, a character outside base64 and an
    // unknown encoding letter. The blanks between them stay as well, as they are dropped only
    // between words that decode.
    QTest::newRow("undecodable words stay") << QByteArray("=?x-none?q?a?= =?utf-8?b?w6l*?= =?utf-8?z?a?=")
                                            << QString("=?x-none?q?a?= =?utf-8?b?w6l*?= =?utf-8?z?a?=");
    // Decoding can therefore put a line break into a value that had none; cleanedText is the
    // function that replaces it.
    QTest::newRow("controls are not the reader's to clean")
        << QByteArray("=?utf-8?q?a=0D=0Ab?=") << QString("a\r\nb");
    QTest::newRow("8-bit bytes outside words, invalid ones replaced")
        << QByteArray("Jos\xc3\xa9 \xff") << QString::fromUtf8("José \uFFFD");
}

void TestCodecs::decodeWords()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, decoded);
    // The qualified name is needed: inside this class a bare decodeWords finds the test slot,
    // which takes no arguments. The same goes for parameterValue, commentEnd and cleanedText
    // below.
    QCOMPARE(zorva::mail::decodeWords(value), decoded);
}

void TestCodecs::parameterValue_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("name");
    // QByteArray compares a null and an empty array as equal, so the marker is what keeps a
    // missing parameter apart from one with an empty value.
    QTest::addColumn<QByteArray>("value"); // "<null>" for a null result

    QTest::newRow("token, name in any case") << QByteArray("text/plain; CharSet=utf-8") << QByteArray("charset")
                                             << QByteArray("utf-8");
    // The semicolon inside the quotes does not end the value. Of the folded line end only the CRLF
    // goes; the blank after it belongs to the text.
    QTest::newRow("quoted string, quoted pairs undone, folding dropped")
        << QByteArray("multipart/mixed;\r\n boundary=\"a\\\"b;\r\n c\"; x=y") << QByteArray("boundary")
        << QByteArray("a\"b; c");
    QTest::newRow("the first of two") << QByteArray("a/b; n=1; n=2") << QByteArray("n") << QByteArray("1");
    QTest::newRow("empty value") << QByteArray("a/b; n=\"\"") << QByteArray("n") << QByteArray("");
    QTest::newRow("missing") << QByteArray("a/b; m=1") << QByteArray("n") << QByteArray("<null>");
    QTest::newRow("no parameters at all") << QByteArray("text/plain") << QByteArray("charset") << QByteArray("<null>");
    QTest::newRow("attribute without =, then the parameter") << QByteArray("a/b; junk; n=v") << QByteArray("n")
                                                             << QByteArray("v");
    // The result is bytes with the charset name cut off, so a caller does not learn it from here.
    // %zz is no valid escape and stays as written.
    QTest::newRow("extended: charset and language gone, percent-encoding undone")
        << QByteArray("a/b; n*=us-ascii'en'a%3Bb%20c%zz") << QByteArray("n") << QByteArray("a;b c%zz");
    // Charset and language may both be empty, but the two apostrophes still mark where the value
    // starts.
    QTest::newRow("extended, quoted") << QByteArray("a/b; n*=\"''a;b c\"") << QByteArray("n") << QByteArray("a;b c");
    QTest::newRow("continuations in their numbers' order")
        << QByteArray("a/b; n*1=\"b c\"; n*0=\"a;\"") << QByteArray("n") << QByteArray("a;b c");
    // Percent-encoding is undone section by section: n*2 has no star at its end, so its %20 is
    // literal text, while the %20 of n*1* becomes a blank.
    QTest::newRow("encoded continuations, prefix only on the first")
        << QByteArray("a/b; n*0*=utf-8''a%3B; n*1*=b%20; n*2=c%20") << QByteArray("n") << QByteArray("a;b c%20");
    QTest::newRow("continuations stop at the first gap") << QByteArray("a/b; n*0=a; n*2=c") << QByteArray("n")
                                                          << QByteArray("a");
    QTest::newRow("no section 0, nothing") << QByteArray("a/b; n*1=a") << QByteArray("n") << QByteArray("<null>");
    // The plain form comes last in the field and still wins, so the form decides before the
    // position does. Position counts only between equals, as in the row with two plain values.
    QTest::newRow("plain wins over extended, extended over sections")
        << QByteArray("a/b; n*0=s; n*=''e; n=p") << QByteArray("n") << QByteArray("p");
    QTest::newRow("extended over sections") << QByteArray("a/b; n*0=s; n*=''e") << QByteArray("n") << QByteArray("e");
    QTest::newRow("n*x is another parameter") << QByteArray("a/b; n*x=v; nn=w") << QByteArray("n")
                                              << QByteArray("<null>");
}

void TestCodecs::parameterValue()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    const QByteArray got = zorva::mail::parameterValue(field, name);
    QCOMPARE(got.isNull() ? QByteArray("<null>") : got, value);
}

void TestCodecs::uuencode_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("decoded");

    // The % stands for a length of 5 (37 - 32). The eight characters after it decode to six bytes,
    // and the count removes the sixth, which is filler. The lone backquote is a line of length 0.
    QTest::newRow("one line") << QByteArray("begin 600 f\r\n%2&5L;&\\`\r\n`\r\nend\r\n") << true << QByteArray("Hello");
    // Four of eight characters are there, so the last two bytes promised by the count are read as
    // zeros. The explicit 5 keeps those NULs in the expected value. There is no zero-length line
    // here, and none is required.
    QTest::newRow("after a preamble, line cut short")
        << QByteArray("some text\r\nbegin 644 a b\r\n%2&5L\r\nend") << true << QByteArray("Hel\0\0", 5);
    QTest::newRow("begin line without mode") << QByteArray("begin f\r\n%2&5L;&\\`\r\nend\r\n") << false << QByteArray();
    QTest::newRow("without end line") << QByteArray("begin 644 f\r\n%2&5L;&\\`\r\n") << false << QByteArray();
    // The lower-case l is 108, above the backquote's 96, the highest character accepted; one such
    // character makes the whole decoding fail.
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
    // The index is also the expected value. Digits have no upper case, so for 0 to 9 the second
    // comparison repeats the first.
    for (int v = 0; v < 16; ++v) {
        QCOMPARE(hexValue(digits.at(v)), v);
        QCOMPARE(hexValue(char(QChar::toUpper(uint(uchar(digits.at(v)))))), v);
    }
    // The neighbours of each range in ASCII.
    for (char c : QByteArray("/:@G`g \0\xff", 9))
        QCOMPARE(hexValue(c), -1);
}

namespace {

// The charClass column holds an index into this array, so its order has to match the numbers in
// addressCharClasses_data.
bool (*const charClasses[])(QChar) = {isLetterDigitHyphen, isAtext, isDtext};

// The printable ASCII characters from first to last, both included.
QByteArray asciiRange(char first, char last)
{
    QByteArray out;
    // The upper end has to stay below 127: where char is signed, incrementing past 127 never gives
    // a value above last, and the loop would not end. The highest end used here is 126.
    for (char c = first; c <= last; ++c)
        out += c;
    return out;
}

} // namespace

// Each class over every byte value, against its set as the RFCs spell it;
// nothing beyond Latin-1 belongs to any of them.
void TestCodecs::addressCharClasses_data()
{
    QTest::addColumn<int>("charClass");
    QTest::addColumn<QByteArray>("members");

    const QByteArray letterDigit = asciiRange('A', 'Z') + asciiRange('a', 'z') + asciiRange('0', '9');
    QTest::newRow("letter, digit, hyphen") << 0 << letterDigit + "-";
    QTest::newRow("atext") << 1 << letterDigit + "!#$%&'*+-/=?^_`{|}~";
    // %d33-90 / %d94-126
    QTest::newRow("dtext") << 2 << asciiRange(33, 90) + asciiRange(94, 126);
}

void TestCodecs::addressCharClasses()
{
    QFETCH(int, charClass);
    QFETCH(QByteArray, members);
    // Comparing the answer with membership checks both directions, so a class that accepts too
    // much fails just like one that accepts too little.
    const auto isMember = charClasses[charClass];
    for (int u = 0; u < 256; ++u)
        QVERIFY2(isMember(QChar(u)) == members.contains(char(u)), qPrintable(QString::number(u)));
    // Chosen to catch shortcuts: 0x141 cut to its low byte is A, and 0xff21, a full-width A, is a
    // letter to Unicode but not to an address.
    for (const ushort u : {0x100, 0x141, 0x2028, 0xff21, 0xfffd})
        QVERIFY2(!isMember(QChar(u)), qPrintable(QString::number(u)));
}

void TestCodecs::commentEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("open");
    // The index just after the closing parenthesis, so scanning can go on from there: (Ann)
    // opening at 8 closes at 12 and gives 13. An unclosed comment gives -1.
    QTest::addColumn<int>("end");

    QTest::newRow("plain") << QString("(Ann) a@x.org") << 0 << 5;
    QTest::newRow("inside the text") << QString("a@x.org (Ann) b") << 8 << 13;
    QTest::newRow("empty") << QString("()") << 0 << 2;
    QTest::newRow("nested") << QString("(a (b (c)) d) e") << 0 << 13;
    QTest::newRow("quoted close") << QString("(a \\) b) c") << 0 << 8;
    QTest::newRow("quoted open") << QString("(a \\( b) c") << 0 << 8;
    // The first backslash quotes the second, which leaves the parenthesis unquoted; looking only
    // at the character before it would miss this close.
    QTest::newRow("quoted backslash before the close") << QString("(a\\\\) b") << 0 << 5;
    QTest::newRow("unclosed") << QString("(a (b) c") << 0 << -1;
    QTest::newRow("close quoted: unclosed") << QString("(a\\)") << 0 << -1;
    // The backslash has nothing after it to quote, so skipping two characters must not run past
    // the end of the text.
    QTest::newRow("backslash at the end") << QString("(a\\") << 0 << -1;
    // Quotation marks mean nothing inside a comment, unlike elsewhere in an address field.
    QTest::newRow("a quoted string does not hide the close") << QString("(a \") b\"") << 0 << 5;
}

void TestCodecs::commentEnd()
{
    QFETCH(QString, text);
    QFETCH(int, open);
    QFETCH(int, end);
    QCOMPARE(zorva::mail::commentEnd(text, open), end);
}

void TestCodecs::cleanedText_data()
{
    QTest::addColumn<QString>("text");
    // -1 means no limit.
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("cleaned");

    QTest::newRow("plain") << QString("Mailbox unknown") << -1 << QString("Mailbox unknown");
    // One blank for each control, so CRLF gives two. Of the escape sequence only its first
    // character is a control; [31m stays as plain text. The literal is split after \x7f because
    // the e would otherwise count as another hex digit.
    QTest::newRow("C0 controls and DEL become blanks")
        << QString::fromLatin1("a\r\nb\tc\x1b[31md\x7f" "e\x01") << -1 << QString("a  b c [31md e ");
    QTest::newRow("NUL becomes a blank") << QString::fromLatin1("a\0b", 3) << -1 << QString("a b");
    QTest::newRow("C1 controls become blanks")
        << QString::fromUtf8("a\xc2\x80" "b\xc2\x85" "c\xc2\x9b" "d\xc2\x9f" "e") << -1 << QString("a b c d e");
    QTest::newRow("the letters next to C1 stay") << QString::fromUtf8("\xc2\xa0\xc3\xa9") << -1
                                                 << QString::fromUtf8("\xc2\xa0\xc3\xa9");
    // These characters, U+202A to U+202E, change the display order of text. They are removed
    // without a blank, so the letters around them close up, unlike with the controls above.
    QTest::newRow("embeddings and overrides dropped")
        << QString::fromUtf8("a\xe2\x80\xaa" "b\xe2\x80\xab" "c\xe2\x80\xac" "d\xe2\x80\xad" "e\xe2\x80\xae" "f")
        << -1 << QString("abcdef");
    QTest::newRow("isolates dropped")
        << QString::fromUtf8("a\xe2\x81\xa6" "b\xe2\x81\xa7" "c\xe2\x81\xa8" "d\xe2\x81\xa9" "e") << -1
        << QString("abcde");
    // A list row breaks at these: a Subject could show a forged row of its
    // own.
    QTest::newRow("line and paragraph separators become blanks")
        << QString::fromUtf8("Invoice\u2028Your Bank <service@bank.test> | locked\u2029x\u0085y") << -1
        << QString("Invoice Your Bank <service@bank.test> | locked x y");
    // Unlike embeddings and overrides these marks open no span that needs closing, and
    // right-to-left text uses them legitimately.
    QTest::newRow("directional marks stay") << QString::fromUtf8("a\xe2\x80\x8e" "b\xe2\x80\x8f" "c") << -1
                                            << QString::fromUtf8("a\xe2\x80\x8e" "b\xe2\x80\x8f" "c");
    // The limit counts the text kept, not the dots, so a cut result can be three characters longer
    // than maxLength.
    QTest::newRow("cut, marked") << QString("abcdefgh") << 5 << QString("abcde...");
    QTest::newRow("at the limit, not cut") << QString("abcde") << 5 << QString("abcde");
    // In UTF-16 the emoji takes positions 2 and 3, so a cut after three units would keep half of
    // it. The cut moves back to two.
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

// Starts a QCoreApplication without a GUI, so the test needs no display. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCodecs)
#include "tst_codecs.moc"
