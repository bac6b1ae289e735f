// The lenient MIME parser: structure, header lookup, content types,
// transfer decodings, charsets, and the text a message shows.

#include "mail/mime/mimemessage.h"
#include "testsupport.h"

#include <QFile>
#include <QTest>

using zorva::mail::MimeEntity;
using zorva::mail::readableText;

namespace {

// Turns each "\n" into "\r\n", so the messages below can be written with bare "\n". A text that
// already holds "\r\n" must not pass through here: it would become "\r\r\n". Rows that test
// LF-only input or odd line breaks build their bytes without it.
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Content types in the order of the depth-first walk, blank-separated.
void walk(const MimeEntity &e, QByteArrayList &out)
{
    out << e.contentType();
    for (const MimeEntity &part : e.parts())
        walk(part, out);
}

// Flattens the tree into one string, each entity before its parts. The string does not show depth:
// a part enclosed in the previous entity and a sibling of that entity read the same.
QByteArray walkOrder(const MimeEntity &e)
{
    QByteArrayList types;
    walk(e, types);
    return types.join(' ');
}

QByteArray fixture(const QString &name)
{
    QFile file(zorva::test::sourcePath(QStringLiteral("tests/mail/fixtures/messages/%1.eml").arg(name)));
    // qFatal ends the whole test program, not just one row. structure_data() also calls this
    // function while it builds its table, so a missing file there stops the run before a row is
    // tested.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

} // namespace

// Tests the parser through parse() and the accessors of the entity it returns. Qt Test calls each
// slot whose name ends in _data first, then runs the slot of the same name once per row, so the
// column names and types in the table must match the QFETCH lines. hostileInputStaysBounded() has
// no table and builds its large inputs itself.
class TestMimeMessage : public QObject
{
    Q_OBJECT

private slots:
    void readableTextOfFixtures_data();
    void readableTextOfFixtures();
    void structure_data();
    void structure();
    void partBodies_data();
    void partBodies();
    void header_data();
    void header();
    void contentType_data();
    void contentType();
    void decodedBody_data();
    void decodedBody();
    void bodyText_data();
    void bodyText();
    void hostileInputStaysBounded();
};

void TestMimeMessage::readableTextOfFixtures_data()
{
    // Qt Test stores a bare string literal in a row as a QString. That suits both columns here;
    // tables with QByteArray columns have to wrap their literals in QByteArray(...), or the types
    // would not match.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("alternative, plain first") << "alternative-plain-first" << "Plain text first.";
    QTest::newRow("alternative, html first") << "alternative-html-first" << "Plain text second.";
    QTest::newRow("mixed with nested alternative")
        << "mixed-nested-alternative" << "Inside the alternative, plain.";
    // A multipart with nothing but HTML gives no readable text, while the next row expects a
    // message that is itself text/html to give its source, tags included.
    QTest::newRow("html only multipart") << "html-only-multipart" << "";
    QTest::newRow("single-part html")
        << "single-html" << "<html><body><p>Only <b>HTML</b> here.</p></body></html>\r\n";
    QTest::newRow("base64") << "base64" << QString::fromUtf8("Grüße aus Zürich.\r\nZweite Zeile.\r\n");
    QTest::newRow("quoted-printable soft breaks")
        << "quoted-printable"
        << QString::fromUtf8("This line is long and was broken by the sender with a soft line break, which "
                             "the reader joins. Café and naïve. \r\nTrailing blanks added in transit go.\r\n"
                             "Last line");
    QTest::newRow("ISO-8859-1 with charset") << "latin1-charset" << QString::fromUtf8("Café crème, à bientôt.\r\n");
    // Without a charset the bytes are read as UTF-8 and the Latin-1 letters, invalid there, are
    // dropped without a replacement character. Dropping "à" leaves the blanks on both sides of it,
    // hence the two blanks after the comma.
    QTest::newRow("ISO-8859-1 without charset") << "latin1-no-charset" << "Caf crme,  bientt.\r\n";
    QTest::newRow("8-bit UTF-8 without Content-Type")
        << "utf8-no-content-type" << QString::fromUtf8("Ünïcödé without any Content-Type.\r\n");
    QTest::newRow("message/rfc822 inside multipart") << "rfc822-in-mixed" << "Text of the forwarded message.";
    // The digest's part has no text of its own type to show; the text comes from the message
    // enclosed in it, so the search has to go into message/rfc822 as well as into multiparts.
    QTest::newRow("multipart/digest default") << "digest" << "First digest item.";
    // With no boundary there is nothing to split on, so the whole body is shown as text,
    // delimiter-like lines and inner header included.
    QTest::newRow("multipart without boundary")
        << "multipart-no-boundary" << "--whatever\r\nContent-Type: text/plain\r\n\r\nSome text.\r\n--whatever--\r\n";
    QTest::newRow("uuencode")
        << "uuencode" << "Hello from a uuencoded body.\r\nSecond line, long enough to take two lines.\r\n";
    // The block is shown exactly as it arrived, "begin" line included, rather than as a partial
    // decode.
    QTest::newRow("uuencode without end line, undecoded")
        << "uuencode-broken"
        << "begin 644 greeting.txt\r\n"
           "K2&5L;&\\@9G)O;2!A('5U96YC;V1E9\"!B;V1Y+@T*4V5C;VYD(&QI;F4L(   \r\n"
           "@;&]N9R!E;F]U9V@@=&\\@=&%K92!T=V\\@;&EN97,N#0H \r\n";
    // The text has 61 characters, 15 groups of four and one over. A single leftover character
    // carries six bits, less than a byte, so the input is damaged and is returned as it stands.
    QTest::newRow("base64 with remainder one, undecoded")
        << "base64-broken" << "VHJ1bmNhdGVkIGF0dGFjaG1lbnQgdGV4dCwgY3V0IHNob3J0IGluIHRyYW5za";
    QTest::newRow("boundary never closed") << "unclosed-boundary" << "The boundary never closes.\r\n";
    QTest::newRow("text attachment first") << "text-attachment-first" << "Attached notes come first.";
    // The boundary and the charset only in the forms of RFC 2231.
    QTest::newRow("RFC 2231 boundary and charset")
        << "rfc2231-boundary" << QString::fromUtf8("Signed text, café included.");
    QTest::newRow("header without blank line")
        << "missing-blank-line" << "This body has no blank line before it.\r\nSecond line.\r\n";
}

void TestMimeMessage::readableTextOfFixtures()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    const QByteArray bytes = fixture(name);
    // The expected texts contain "\r\n". If a checkout had converted the fixtures to LF, this line
    // would fail first and point at the files instead of at the parser.
    QVERIFY(bytes.contains("\r\n"));
    const MimeEntity message = MimeEntity::parse(bytes);
    // Every fixture is a whole message the inbox can list.
    QVERIFY(!message.header("From").isEmpty());
    QVERIFY(!message.header("Subject").isEmpty());
    // QCOMPARE treats a null and an empty QString as equal, so rows that expect "" do not tell the
    // two apart.
    QCOMPARE(readableText(message), text);
}

void TestMimeMessage::structure_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("walk");
    QTest::addColumn<bool>("multipart");

    QTest::newRow("nested alternative") << fixture("mixed-nested-alternative")
                                        << QByteArray("multipart/mixed multipart/alternative text/html "
                                                      "text/plain text/plain")
                                        << true;
    QTest::newRow("rfc822 encloses a message")
        << fixture("rfc822-in-mixed")
        << QByteArray("multipart/mixed text/html message/rfc822 text/plain text/plain") << true;
    // The parts are message/rfc822 because that is the default inside a digest; each then encloses
    // a message of its own, which gives the text/plain after it.
    QTest::newRow("digest parts are messages")
        << fixture("digest") << QByteArray("multipart/digest message/rfc822 text/plain message/rfc822 text/plain")
        << true;
    QTest::newRow("no boundary parameter") << fixture("multipart-no-boundary") << QByteArray("multipart/mixed")
                                           << false;
    // The type stays multipart/mixed although no line matches "--b". isMultipart() therefore
    // answers whether parts were found, not what the header declares.
    QTest::newRow("boundary never opens")
        << crlf("Content-Type: multipart/mixed; boundary=b\n\n--c\n\nx\n--c--\n") << QByteArray("multipart/mixed")
        << false;
    // If an empty boundary were accepted, the line "--" would be a delimiter and "x" would land in
    // a part.
    QTest::newRow("empty boundary") << crlf("Content-Type: multipart/mixed; boundary=\"\"\n\n--\n\nx\n")
                                    << QByteArray("multipart/mixed") << false;
    QTest::newRow("top-level rfc822")
        << crlf("Content-Type: message/rfc822\n\nContent-Type: text/html\n\n<p>x</p>\n")
        << QByteArray("message/rfc822 text/html") << true;
    // The inner header can be read only after the base64 is removed. Parsing the encoded bytes
    // directly would find no Content-Type field and give text/plain instead of text/html.
    QTest::newRow("base64 rfc822 is decoded first")
        << crlf("Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n"
                "Q29udGVudC1UeXBlOiB0ZXh0L2h0bWwNCg0KPHA+eDwvcD4NCg==\n")
        << QByteArray("message/rfc822 text/html") << true;
    // The digest default reaches only the digest's own parts.
    QTest::newRow("digest inside mixed")
        << crlf("Content-Type: multipart/mixed; boundary=o\n\n--o\n\nplain\n--o\n"
                "Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: s\n\nitem\n--d--\n--o--\n")
        << QByteArray("multipart/mixed text/plain multipart/digest message/rfc822 text/plain") << true;
    QTest::newRow("message/global encloses a message")
        << crlf("Content-Type: message/global\n\nSubject: Gr\xc3\xbc\xc3\x9f\nContent-Type: text/html\n\n<p>x</p>\n")
        << QByteArray("message/global text/html") << true;
    // RFC 2231 parameters: extended value, continuations, percent-encoding.
    const QByteArray twoParts = "\n\n--a;b c\nContent-Type: text/html\n\nh\n--a;b c\n\nt\n--a;b c--\n";
    // The delimiter in twoParts is "a;b c", whose semicolon and blank cannot stand unquoted in a
    // parameter. Here the prefix us-ascii'en' is cut off, then %3B becomes ";" and %20 a blank. An
    // undecoded value would match no delimiter line and leave no parts.
    QTest::newRow("boundary*, charset and language, percent-encoded")
        << crlf("Content-Type: multipart/mixed; boundary*=us-ascii'en'a%3Bb%20c" + twoParts)
        << QByteArray("multipart/mixed text/html text/plain") << true;
    // The two quote marks are an empty charset and an empty language. They have to be removed even
    // inside a quoted string, where they might pass for part of the value.
    QTest::newRow("boundary* quoted, as real senders write it")
        << crlf("Content-Type: multipart/mixed; boundary*=\"''a;b c\"" + twoParts)
        << QByteArray("multipart/mixed text/html text/plain") << true;
    // The pieces are joined by number, not by position: piece 0 "a;" and piece 1 "b c" give "a;b
    // c". Neither name ends in "*", so there is no charset prefix to cut and nothing to
    // percent-decode.
    QTest::newRow("boundary*0, boundary*1 continuations out of order")
        << crlf("Content-Type: multipart/mixed;\n boundary*1=\"b c\";\n boundary*0=\"a;\"" + twoParts)
        << QByteArray("multipart/mixed text/html text/plain") << true;
    // The trailing "*" counts for each piece separately. Piece 0 loses utf-8'' and becomes "a;",
    // piece 1 becomes "b" and a blank, and piece 2 is taken literally as "c". Only piece 0 carries
    // the charset prefix.
    QTest::newRow("boundary*0*, boundary*1* encoded continuations")
        << crlf("Content-Type: multipart/mixed; boundary*0*=utf-8''a%3B; boundary*1*=b%20; boundary*2=c"
                + twoParts)
        << QByteArray("multipart/mixed text/html text/plain") << true;
    // Piece 1 is missing, so piece 2 is ignored. Appending it would give "a;b cx", which no line
    // matches.
    QTest::newRow("continuations stop at the first gap")
        << crlf("Content-Type: multipart/mixed; boundary*0=\"a;b c\"; boundary*2=x" + twoParts)
        << QByteArray("multipart/mixed text/html text/plain") << true;
    // The wrong value "zzz" stands both before and after the plain parameter, so the row fails if
    // either the first or the last form found were to win.
    QTest::newRow("plain boundary= wins over boundary*")
        << crlf("Content-Type: multipart/mixed; boundary*=''zzz; boundary=\"a;b c\"; boundary*0=zzz" + twoParts)
        << QByteArray("multipart/mixed text/html text/plain") << true;
    QTest::newRow("boundary*x is another parameter")
        << crlf("Content-Type: multipart/mixed; boundary*x=\"a;b c\"" + twoParts)
        << QByteArray("multipart/mixed") << false;
    // The blank inside "b b" belongs to the boundary; only blanks and tabs after it are ignored,
    // and after the closing "--" too. The bytes skip crlf() to keep bare line feeds.
    QTest::newRow("delimiter with transport padding, LF only")
        << QByteArray("Content-Type: multipart/mixed; boundary=\"b b\"\n\n--b b  \nContent-Type: text/html\n\n"
                      "h\n--b b\t\n\nt\n--b b-- \n")
        << QByteArray("multipart/mixed text/html text/plain") << true;
}

void TestMimeMessage::structure()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, walk);
    QFETCH(bool, multipart);
    const MimeEntity message = MimeEntity::parse(bytes);
    QCOMPARE(walkOrder(message), walk);
    QCOMPARE(message.isMultipart(), multipart);
}

void TestMimeMessage::partBodies_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("bodies");

    // The line break before a delimiter belongs to the delimiter; preamble
    // and epilogue belong to no part.
    QTest::newRow("preamble, parts, epilogue")
        << crlf("Content-Type: multipart/mixed; boundary=\"xyz\"\n\npreamble\n--xyz\n\none\n\n--xyz\n"
                "Content-Type: text/plain\n\ntwo\n--xyz--\nepilogue\n")
        << QByteArrayList{"one\r\n", "two"};
    // Three near misses stay in the body: "--bb" goes on after the boundary, "x --b" does not
    // start its line, and "--b-x" has one dash where a closing delimiter needs two.
    QTest::newRow("boundary as prefix or mid-line is not a delimiter")
        << crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\n\n--bb\nx --b\n--b-x\n--b--\n")
        << QByteArrayList{"--bb\r\nx --b\r\n--b-x"};
    // The first part has not even a blank line between its delimiters, the second has only that.
    // Both count as parts with an empty body; neither is skipped.
    QTest::newRow("empty parts") << crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\n--b\n\n--b--")
                                 << QByteArrayList{"", ""};
    // No delimiter follows "last" to claim its line break, so this body keeps "\r\n" while "first"
    // loses it.
    QTest::newRow("unclosed boundary runs to the end")
        << crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\n\nfirst\n--b\n\nlast\n")
        << QByteArrayList{"first", "last\r\n"};
    // The input ends right after "--b", without a line break, and the delimiter still opens one
    // empty part.
    QTest::newRow("delimiter at the very end") << QByteArray("Content-Type: multipart/mixed; boundary=b\n\n--b")
                                               << QByteArrayList{""};
    // The quoted semicolon must not end the boundary value, and the tab that starts the second
    // line continues the field.
    QTest::newRow("folded Content-Type, case of parameter name")
        << crlf("Content-Type: multipart/mixed;\n\tBOUNDARY=\"a;b\"; charset=x\n\n--a;b\n\nin\n--a;b--\n")
        << QByteArrayList{"in"};
}

void TestMimeMessage::partBodies()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, bodies);
    const MimeEntity message = MimeEntity::parse(bytes);
    QVERIFY(message.isMultipart());
    QByteArrayList got;
    for (const MimeEntity &part : message.parts())
        got << part.rawBody();
    // Comparing the lists also checks the number of parts, so an extra empty part fails the row.
    QCOMPARE(got, bodies);
}

void TestMimeMessage::header_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value"); // null: no such field
    QTest::addColumn<QByteArray>("body");

    const QByteArray simple = crlf("From: a@b\nSUBJECT:   \t Hello\nSubject: second\n\nbody\n");
    QTest::newRow("any case, first of several") << simple << QByteArray("subject") << QByteArray("Hello")
                                                << QByteArray("body\r\n");
    QTest::newRow("missing field is null") << simple << QByteArray("To") << QByteArray() << QByteArray("body\r\n");
    QTest::newRow("empty value is empty, not null")
        << crlf("Subject:\nFrom: x\n\nb") << QByteArray("Subject") << QByteArray("") << QByteArray("b");
    // Only the ends of a value are trimmed. A fold in the middle stays as "\r\n" and its blank, so
    // a caller that wants one line has to unfold it.
    QTest::newRow("folded value keeps its inner line break")
        << crlf("Subject: one\n two\nFrom: x\n\nb") << QByteArray("subject") << QByteArray("one\r\n two")
        << QByteArray("b");
    QTest::newRow("value starting on the next line")
        << crlf("Subject:\n  text\n\nb") << QByteArray("subject") << QByteArray("text") << QByteArray("b");
    QTest::newRow("blank before the colon") << crlf("Subject : x\n\nb") << QByteArray("Subject") << QByteArray("x")
                                            << QByteArray("b");
    // The line without a colon does not end the header here, because more fields and a blank line
    // follow. In the missing-blank-line row below, no blank line comes and the same kind of line
    // starts the body.
    QTest::newRow("line without colon inside the header is skipped")
        << crlf("From: a\nthis is damage\nSubject: kept\n\nb") << QByteArray("Subject") << QByteArray("kept")
        << QByteArray("b");
    // The time in this line contains colons, so a search for a colon alone would take it for a
    // field. It must be passed over without ending the header.
    QTest::newRow("mbox From line") << crlf("From alice@example.com Mon Jun  3 10:00:00 2024\nSubject: s\n\nb")
                                    << QByteArray("subject") << QByteArray("s") << QByteArray("b");
    QTest::newRow("missing blank line: body starts at the first non-field line")
        << crlf("Subject: s\nHello there\nsecond line\n") << QByteArray("Subject") << QByteArray("s")
        << crlf("Hello there\nsecond line\n");
    // The input opens with a line break, so the header is empty and the "From:" after it is body
    // text. Looking it up must give null.
    QTest::newRow("no header at all") << crlf("\nFrom: in the body\n") << QByteArray("From") << QByteArray()
                                      << crlf("From: in the body\n");
    QTest::newRow("header only, no body") << QByteArray("Subject: s") << QByteArray("Subject") << QByteArray("s")
                                          << QByteArray("");
    QTest::newRow("plain text, no header") << QByteArray("just words\nmore") << QByteArray("Subject")
                                           << QByteArray() << QByteArray("just words\nmore");
}

void TestMimeMessage::header()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, body);
    const MimeEntity message = MimeEntity::parse(bytes);
    const QByteArray got = message.header(name);
    // QByteArray's comparison treats null and empty as equal, so the null state is compared on its
    // own. Otherwise a missing field and a field with an empty value would both pass either row.
    QCOMPARE(got.isNull(), value.isNull());
    QCOMPARE(got, value);
    QCOMPARE(message.rawBody(), body);
}

void TestMimeMessage::contentType_data()
{
    QTest::addColumn<QByteArray>("field"); // null: no Content-Type field
    QTest::addColumn<bool>("digestPart");
    QTest::addColumn<QByteArray>("type");

    QTest::newRow("no field") << QByteArray() << false << QByteArray("text/plain");
    QTest::newRow("no field in a digest") << QByteArray() << true << QByteArray("message/rfc822");
    QTest::newRow("case and parameters") << QByteArray(" Text/HTML ; charset=utf-8") << false
                                         << QByteArray("text/html");
    QTest::newRow("no slash") << QByteArray("text") << false << QByteArray("text/plain");
    QTest::newRow("two slashes") << QByteArray("text/plain/x") << false << QByteArray("text/plain");
    // The digest default replaces a missing field only. A field that is present but malformed
    // gives text/plain, even in a digest.
    QTest::newRow("bad value in a digest") << QByteArray("garbage") << true << QByteArray("text/plain");
    QTest::newRow("empty value") << QByteArray("") << false << QByteArray("text/plain");
    QTest::newRow("explicit type in a digest") << QByteArray("image/png") << true << QByteArray("image/png");
}

void TestMimeMessage::contentType()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, digestPart);
    QFETCH(QByteArray, type);
    // A null field leaves the line out; an empty one writes "Content-Type: " with no value. The
    // leading "\r\n" before "body" is the blank line that ends the header in both cases.
    const QByteArray bytes = (field.isNull() ? QByteArray() : "Content-Type: " + field + "\r\n") + "\r\nbody";
    QCOMPARE(MimeEntity::parse(bytes, digestPart).contentType(), type);
}

void TestMimeMessage::decodedBody_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("decoded");

    // The "=" still joins the lines although a blank and a tab follow it; those blanks go together
    // with the line break.
    QTest::newRow("qp soft break with blanks after the =")
        << QByteArray("Quoted-Printable") << QByteArray("ab= \t\r\ncd") << QByteArray("abcd");
    QTest::newRow("base64 in lines") << QByteArray(" base64 ") << QByteArray("SGVs\r\nbG8=\r\n")
                                     << QByteArray("Hello");
    // Without the line breaks there are nine characters, two groups of four and one over. The
    // result is the encoded text itself, with its breaks removed, and not the part that could be
    // decoded.
    QTest::newRow("base64 remainder one: undecoded, line breaks removed")
        << QByteArray("BASE64") << QByteArray("SGVsb\r\nG8gV\n") << QByteArray("SGVsbG8gV");
    // A line's first character gives its byte count: "%" is 37, minus 32 is 5. The eight
    // characters after it hold six bytes, of which five are kept: "Hello". The line with only a
    // backquote has count zero and ends the data.
    const QByteArray uu = "begin 600 f\r\n%2&5L;&\\`\r\n`\r\nend\r\n";
    QTest::newRow("x-uuencode") << QByteArray("x-uuencode") << uu << QByteArray("Hello");
    QTest::newRow("uuencode") << QByteArray("uuencode") << uu << QByteArray("Hello");
    QTest::newRow("uue") << QByteArray("UUE") << uu << QByteArray("Hello");
    QTest::newRow("x-uue") << QByteArray("x-uue") << uu << QByteArray("Hello");
    QTest::newRow("uu without begin line") << QByteArray("x-uuencode") << QByteArray("%2&5L;&\\`\r\nend\r\n")
                                           << QByteArray("%2&5L;&\\`\r\nend\r\n");
    // The body would change under quoted-printable, where "=41" is "A", so the row shows that no
    // decoder ran.
    QTest::newRow("unknown encoding unchanged") << QByteArray("x-gzip") << QByteArray("=41SGVs")
                                                << QByteArray("=41SGVs");
    QTest::newRow("no encoding unchanged") << QByteArray() << QByteArray("=41") << QByteArray("=41");
}

void TestMimeMessage::decodedBody()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, decoded);
    QByteArray bytes = "Content-Type: application/octet-stream\r\n";
    // No blank is added after the colon, so the blanks in a row such as " base64 " reach the
    // parser as written.
    if (!encoding.isNull())
        bytes += "Content-Transfer-Encoding:" + encoding + "\r\n";
    bytes += "\r\n" + body;
    const MimeEntity message = MimeEntity::parse(bytes);
    // rawBody() has to stay as it was sent, still encoded; only decodedBody() applies the transfer
    // encoding.
    QCOMPARE(message.rawBody(), body);
    QCOMPARE(message.decodedBody(), decoded);
}

void TestMimeMessage::bodyText_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    // The lone byte E9 is "é" in ISO-8859-1 but invalid in UTF-8. A charset that was missed would
    // show as "caf", so rows using these bytes prove which charset was applied.
    const QByteArray latin1 = "caf\xe9";
    QTest::newRow("iso-8859-1 through its charset") << QByteArray("text/plain; charset=iso-8859-1") << latin1
                                                    << QString::fromUtf8("café");
    // Byte 80 is the euro sign in Windows-1252 but a control character in ISO-8859-1, so the two
    // must not be treated as one.
    QTest::newRow("quoted charset, other case") << QByteArray("text/plain; charset=\"Windows-1252\"")
                                                << QByteArray("\x80 5") << QString::fromUtf8("€ 5");
    QTest::newRow("koi8-r") << QByteArray("text/plain; charset=koi8-r") << QByteArray("\xf0\xd2\xc9")
                            << QString::fromUtf8("При");
    QTest::newRow("unknown charset: UTF-8, invalid dropped")
        << QByteArray("text/plain; charset=x-no-such-charset") << QByteArray("caf\xc3\xa9 \xe9!")
        << QString::fromUtf8("café !");
    // C3 is dropped because "(" cannot follow it, but "(" itself stays. ED A0 80 encodes a
    // surrogate, which UTF-8 forbids, and E2 82 is cut off at the end; both vanish. The four-byte
    // character in between is valid and kept.
    QTest::newRow("no charset: invalid sequences dropped")
        << QByteArray("text/plain") << QByteArray("a\xc3\x28\xed\xa0\x80\xf0\x9f\x98\x80z\xe2\x82")
        << QString::fromUtf8("a(\xf0\x9f\x98\x80z");
    // The first three bytes are a byte order mark, which must not appear in the text; FF is never
    // valid in UTF-8.
    QTest::newRow("utf-8 charset drops invalid too")
        << QByteArray("text/plain; charset=UTF-8") << QByteArray("\xef\xbb\xbfok\xff") << QString("ok");
    // us-ascii is only the charset in which the parameter value is written. The charset of the
    // body is what follows the second quote mark, iso-8859-1.
    QTest::newRow("charset* with language") << QByteArray("text/plain; charset*=us-ascii'en'iso-8859-1")
                                            << latin1 << QString::fromUtf8("café");
    QTest::newRow("charset*0*, charset*1 continued")
        << QByteArray("text/plain; charset*0*=''iso-8859; charset*1=\"-1\"") << latin1 << QString::fromUtf8("café");
    // Read as KOI8-R, byte E9 would be the Cyrillic letter "И", so a wrong choice shows in the
    // result.
    QTest::newRow("plain charset= wins over charset*")
        << QByteArray("text/plain; charset*=''koi8-r; charset=iso-8859-1") << latin1 << QString::fromUtf8("café");
    // Bytes above 7F do not exist in US-ASCII. They are read as UTF-8 instead of being dropped, so
    // C3 AF becomes "ï".
    QTest::newRow("us-ascii labelled UTF-8") << QByteArray("text/plain; charset=us-ascii")
                                             << QByteArray("na\xc3\xafve") << QString::fromUtf8("naïve");
}

void TestMimeMessage::bodyText()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    const MimeEntity message = MimeEntity::parse("Content-Type: " + contentType + "\r\n\r\n" + body);
    QCOMPARE(message.bodyText(), text);
    // For a message that is a single text/plain entity, readableText() has to give the same string
    // as its bodyText().
    QCOMPARE(readableText(message), text);
}

// Deep nesting and floods of parts must not overflow the stack, and
// encoded enclosures must not copy the message level after level; the
// text is still found where it can be.
void TestMimeMessage::hostileInputStaysBounded()
{
    // Quoted-printable without "=" decodes to itself: each enclosed level
    // is a new buffer the size of the message. All of them together keep
    // no more than the message's own size.
    const QByteArray qpLevel = "Content-Type: message/rfc822\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    // 70 levels around 8 MiB would take about 560 MiB if each decoded copy were kept. The headers
    // and the filler contain no "=", so decoding leaves the size of each level's content
    // unchanged.
    QByteArray bomb = qpLevel.repeated(70) + "Content-Type: text/plain\r\n\r\n";
    while (bomb.size() < 8 * 1024 * 1024)
        bomb += QByteArray(70, 'x') + "\r\n";
    const MimeEntity levels = MimeEntity::parse(bomb);
    QVERIFY(levels.isMultipart());
    QVERIFY2(levels.keptBytes() <= bomb.size(), QByteArray::number(levels.keptBytes()).constData());
    // A few encoded levels of an ordinary message are all decoded: the
    // innermost text is found.
    QByteArray nestedQp = "Content-Type: text/plain\r\n\r\nthe forwarded text\r\n";
    // Each turn wraps the message in one more encoded level. A literal "=" has to be written as
    // "=3D", or the decoder would take it for the start of an escape.
    for (int i = 0; i < 3; ++i)
        nestedQp = qpLevel + nestedQp.replace("=", "=3D");
    const MimeEntity forwarded = MimeEntity::parse(nestedQp);
    QCOMPARE(readableText(forwarded), QString("the forwarded text\r\n"));
    // A count above zero shows that decoded buffers are really counted, which gives the upper
    // limits before and after it their meaning.
    QVERIFY(forwarded.keptBytes() > 0);
    // base64 of base64 grows by a third a level: the decoded levels of a
    // message that keeps them all would be about three times its size.
    QByteArray nested64 = "Content-Type: text/plain\r\n\r\n" + QByteArray(6 * 1024 * 1024, 'y');
    // Eight turns multiply the size by about ten, (4/3)^8, so 6 MiB becomes roughly 60 MiB.
    // Keeping all eight decoded levels would need about 2.7 times that.
    for (int i = 0; i < 8; ++i)
        nested64 = "Content-Type: message/rfc822\r\nContent-Transfer-Encoding: base64\r\n\r\n" + nested64.toBase64();
    const MimeEntity grown = MimeEntity::parse(nested64);
    QVERIFY(grown.isMultipart());
    QVERIFY2(grown.keptBytes() <= nested64.size(), QByteArray::number(grown.keptBytes()).constData());

    QByteArray nested;
    // Each level has its own boundary, b0, b1 and so on, and starts its header right after the
    // delimiter of the level around it. No boundary is closed, so each part runs to the end of the
    // input.
    for (int i = 0; i < 20000; ++i)
        nested += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(i) + "\r\n\r\n--b"
                  + QByteArray::number(i) + "\r\n";
    nested += "\r\ndeep text";
    const MimeEntity deep = MimeEntity::parse(nested);
    QVERIFY(deep.isMultipart());
    int depth = 0;
    // A loop is used here, not walk(), because only the first part of each level matters. The
    // count is the number of steps down from the top.
    for (const MimeEntity *e = &deep; !e->parts().empty(); e = &e->parts().front())
        ++depth;
    // The parser must stop descending somewhere from 32 to 99 levels. The range leaves the exact
    // limit open but rules out both a very low one and following all 20000 levels.
    QVERIFY(depth >= 32 && depth < 100);
    // The text lies far below the depth limit, so none is found; the unparsed rest must not be
    // shown in its place.
    QCOMPARE(readableText(deep), QString());

    QByteArray rfc822;
    // The same depth through enclosed messages instead of multiparts, without a transfer encoding.
    // The parse has to return, and the top entity must still have its enclosed message.
    for (int i = 0; i < 20000; ++i)
        rfc822 += "Content-Type: message/rfc822\r\n\r\n";
    rfc822 += "text";
    QVERIFY(MimeEntity::parse(rfc822).isMultipart());

    QByteArray flood = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    // Each delimiter is followed at once by the next, so each five-byte line would be an empty
    // part. The number of parts has to stop at 100000 at the latest.
    for (int i = 0; i < 300000; ++i)
        flood += "--b\r\n";
    flood += "\r\nlast";
    const MimeEntity many = MimeEntity::parse(flood);
    QVERIFY(many.parts().size() <= 100000);
    // The first part is an empty text/plain part, and the expected text is empty too; the word at
    // the end of the input is not returned.
    QCOMPARE(readableText(many), QString(""));

    // Empty input is no error: it gives an entity with the default type and no text.
    const MimeEntity empty = MimeEntity::parse(QByteArray());
    QCOMPARE(empty.contentType(), QByteArray("text/plain"));
    QCOMPARE(readableText(empty), QString());
}

// The tests need no window system, so main() creates a QCoreApplication. The moc file is included
// after the class because the class is declared in a source file, not a header; without it the
// code that Q_OBJECT calls for would be missing at link time.
QTEST_GUILESS_MAIN(TestMimeMessage)
#include "tst_mimemessage.moc"
