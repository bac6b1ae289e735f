// The IMAP response reader on raw server bytes, one response shape a row:
// what it joins into the text, which literals it takes out and where they
// stood, what it tells of tag, status and message text, and where it stops
// (the next response must read whole after it). Then the SEARCH numbers,
// and a flood of them.

#include "common/usererror.h"
#include "failureof.h"
#include "mail/imap/imapresponse.h"
#include "mail/wire/linechannel.h"

#include <QBuffer>
#include <QTest>

#include <malloc.h>

#include <chrono>

using zorva::UserError;
using zorva::mail::ImapResponse;
using zorva::mail::ImapSearchNumbers;
using zorva::mail::LineChannel;
using zorva::mailtest::failureOf;

namespace {

// The short limits of these rows: a line of the channel, the lines of one
// response together, its literals together.
constexpr qint64 maxLine = 128;
// The channel caps each single line at 128 bytes, but a response joined from several lines can
// pass that cap line by line. This second limit counts the joined lines, as the row "lines joined
// by literals, overlong together" shows.
constexpr qint64 maxText = 256;
// A running total, not a cap per literal: two literals of 40 bytes pass one by one but make 80
// together, and the second is refused.
constexpr qint64 maxLiteral = 64;

// The response as one text: each literal put back where it stood, between
// "«" and "»".
QByteArray shapeOf(const ImapResponse &r)
{
    // literalEnds[i] is an offset into text, just past the announcement of literal i. For "* 1
    // FETCH (RFC822 {5})" with "hello" it is 21, so the result is the first 21 characters,
    // «hello», then ")". The offsets must not decrease, or mid() would get a negative length and
    // copy the rest of the text.
    QByteArray out;
    int at = 0;
    for (size_t i = 0; i < r.literals.size(); ++i) {
        out += r.text.mid(at, r.literalEnds[i] - at) + "\xc2\xab" + r.literals[i] + "\xc2\xbb";
        at = r.literalEnds[i];
    }
    // Without literals the loop does not run, at is still 0 and the text comes back unchanged.
    return out + r.text.mid(at);
}

} // namespace

// Qt Test runs each private slot as a test and calls its _data partner first to fill the table.
// The QFETCH lines must name the same columns with the same types, so a column changed in one has
// to change in the other.
class TestImapResponse : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void literalRefusedBeforeItIsRead();
    void searchNumbers_data();
    void searchNumbers();
    void searchFloodKeepsOnlyTheTail();
};

void TestImapResponse::read_data()
{
    // Values are streamed into a row in the order of these columns and must have their exact
    // types. A bare string literal is stored as a QString, which suits the error column only; that
    // is why the byte columns spell out QByteArray(...).
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("shape");   // text with the literals put back (shapeOf)
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("message"); // the RFC822 value; null when none
    QTest::addColumn<QByteArray>("next");    // the text of the response after it; null: none read
    QTest::addColumn<QString>("error");      // part of the failure, or empty

    // Null, not merely empty: read() asks isNull() of the message and next columns. In rows that
    // expect a failure it just fills columns that are not compared.
    const QByteArray none;
    const QString ok;
    // Tagged, untagged, continuation.
    QTest::newRow("greeting") << QByteArray("* OK [CAPABILITY IMAP4rev1] ready\r\n")
                              << QByteArray("* OK [CAPABILITY IMAP4rev1] ready") << QByteArray("*") << QByteArray("OK")
                              << none << none << ok;
    // The text keeps the server's spelling, while status() gives the word in upper case, so
    // callers can compare with "OK" whatever the server sent.
    QTest::newRow("tagged, lower case") << QByteArray("Z0001 ok done\r\n") << QByteArray("Z0001 ok done")
                                        << QByteArray("Z0001") << QByteArray("OK") << none << none << ok;
    QTest::newRow("tagged NO") << QByteArray("Z0002 NO [AUTHENTICATIONFAILED] nope\r\n")
                               << QByteArray("Z0002 NO [AUTHENTICATIONFAILED] nope") << QByteArray("Z0002")
                               << QByteArray("NO") << none << none << ok;
    QTest::newRow("tagged BAD, no text") << QByteArray("Z0003 BAD\r\n") << QByteArray("Z0003 BAD") << QByteArray("Z0003")
                                         << QByteArray("BAD") << none << none << ok;
    QTest::newRow("BYE") << QByteArray("* BYE Server shutting down\r\n") << QByteArray("* BYE Server shutting down")
                         << QByteArray("*") << QByteArray("BYE") << none << none << ok;
    QTest::newRow("PREAUTH") << QByteArray("* PREAUTH as nobody\r\n") << QByteArray("* PREAUTH as nobody")
                             << QByteArray("*") << QByteArray("PREAUTH") << none << none << ok;
    QTest::newRow("continuation") << QByteArray("+ go on\r\n") << QByteArray("+ go on") << QByteArray("+") << QByteArray()
                                  << none << none << ok;
    // The plus sign alone is enough; no blank or text has to follow it.
    QTest::newRow("bare continuation") << QByteArray("+\r\n") << QByteArray("+") << QByteArray("+") << QByteArray()
                                       << none << none << ok;
    QTest::newRow("data response") << QByteArray("* 3 EXISTS\r\n") << QByteArray("* 3 EXISTS") << QByteArray("*")
                                   << QByteArray() << none << none << ok;
    // The status word is compared whole. A prefix match would take this line for an OK.
    QTest::newRow("a word that only starts like a status") << QByteArray("* OKAY\r\n") << QByteArray("* OKAY")
                                                           << QByteArray("*") << QByteArray() << none << none << ok;
    // An empty line is a response with empty text and an empty tag, not a failure. Any line end
    // left unread by an earlier response would therefore show up as one of these.
    QTest::newRow("empty line") << QByteArray("\r\n") << QByteArray("") << QByteArray("") << QByteArray() << none
                                << none << ok;
    QTest::newRow("bare LF line ends") << QByteArray("* 1 FETCH (RFC822 {2}\nhi)\n* 2 EXISTS\n")
                                       << QByteArray("* 1 FETCH (RFC822 {2}\xc2\xabhi\xc2\xbb)") << QByteArray("*")
                                       << QByteArray() << QByteArray("hi") << QByteArray("* 2 EXISTS") << ok;

    // Literals, and what only looks like one.
    QTest::newRow("FETCH literal") << QByteArray("* 1 FETCH (RFC822 {5}\r\nhello)\r\nZ0004 OK\r\n")
                                   << QByteArray("* 1 FETCH (RFC822 {5}\xc2\xabhello\xc2\xbb)") << QByteArray("*")
                                   << QByteArray() << QByteArray("hello") << QByteArray("Z0004 OK") << ok;
    // The 12 bytes are "a {3}" (5), a line end (7), "b" (8) and two more line ends (12). The
    // literal in the expected shape is split after \xab because the "a" that follows is a hex
    // digit and would be read as part of the escape.
    QTest::newRow("literal holding line ends and an announcement")
        << QByteArray("* 1 FETCH (RFC822 {12}\r\na {3}\r\nb\r\n\r\n)\r\n* 2 EXISTS\r\n")
        << QByteArray("* 1 FETCH (RFC822 {12}\xc2\xab" "a {3}\r\nb\r\n\r\n\xc2\xbb)") << QByteArray("*") << QByteArray()
        << QByteArray("a {3}\r\nb\r\n\r\n") << QByteArray("* 2 EXISTS") << ok;
    // "x {9}" is exactly the five bytes announced, so its braces are data. Were they taken for an
    // announcement, the reader would go on to swallow nine bytes of what follows.
    QTest::newRow("literal ending in an announcement")
        << QByteArray("* 1 FETCH (RFC822 {5}\r\nx {9})\r\n* 2 EXISTS\r\n")
        << QByteArray("* 1 FETCH (RFC822 {5}\xc2\xabx {9}\xc2\xbb)") << QByteArray("*") << QByteArray()
        << QByteArray("x {9}") << QByteArray("* 2 EXISTS") << ok;
    // A size of 0 still makes a literal, and the message counts as found with no bytes in it. That
    // differs from a response without a message, where takeMessage() returns false.
    QTest::newRow("empty literal") << QByteArray("* 1 FETCH (RFC822 {0}\r\n)\r\n")
                                   << QByteArray("* 1 FETCH (RFC822 {0}\xc2\xab\xc2\xbb)") << QByteArray("*")
                                   << QByteArray() << QByteArray("") << none << ok;
    // The plus is accepted as part of the announcement and stays in the text; the size is still 2.
    QTest::newRow("non-synchronizing literal") << QByteArray("* 1 FETCH (RFC822 {2+}\r\nhi)\r\n")
                                               << QByteArray("* 1 FETCH (RFC822 {2+}\xc2\xabhi\xc2\xbb)")
                                               << QByteArray("*") << QByteArray() << QByteArray("hi") << none << ok;
    // The line after the literal is empty but belongs to this response. If it were left in the
    // channel, the next read would return an empty text instead of "* 2 EXISTS".
    QTest::newRow("literal last, nothing after it") << QByteArray("* 1 FETCH (RFC822 {3}\r\nabc\r\n* 2 EXISTS\r\n")
                                                    << QByteArray("* 1 FETCH (RFC822 {3}\xc2\xab" "abc\xc2\xbb")
                                                    << QByteArray("*") << QByteArray() << QByteArray("abc")
                                                    << QByteArray("* 2 EXISTS") << ok;
    // The message is chosen by the item name in front of the literal, not by position: "abc" is
    // the first literal, yet "hi" is the one taken.
    QTest::newRow("a decoy literal before the message")
        << QByteArray("* 1 FETCH (BODY[HEADER] {3}\r\nabc RFC822 {2}\r\nhi UID 7)\r\n")
        << QByteArray("* 1 FETCH (BODY[HEADER] {3}\xc2\xab" "abc\xc2\xbb RFC822 {2}\xc2\xabhi\xc2\xbb UID 7)")
        << QByteArray("*") << QByteArray() << QByteArray("hi") << none << ok;
    QTest::newRow("lower-case item") << QByteArray("* 1 fetch (flags (\\Seen) rfc822 {2}\r\nhi)\r\n")
                                     << QByteArray("* 1 fetch (flags (\\Seen) rfc822 {2}\xc2\xabhi\xc2\xbb)")
                                     << QByteArray("*") << QByteArray() << QByteArray("hi") << none << ok;
    // The name must match at both ends: one item runs on after RFC822, the other has a letter
    // before it. Both literals are still taken out of the text, but neither is the message.
    QTest::newRow("a longer item name is not RFC822")
        << QByteArray("* 1 FETCH (RFC822.HEADER {3}\r\nabc XRFC822 {2}\r\nhi)\r\n")
        << QByteArray("* 1 FETCH (RFC822.HEADER {3}\xc2\xab" "abc\xc2\xbb XRFC822 {2}\xc2\xabhi\xc2\xbb)")
        << QByteArray("*") << QByteArray() << none << none << ok;
    // An announcement counts only at the end of a line. Here " Y)" follows the braces, so nothing
    // more is read for this response.
    QTest::newRow("braces inside the text") << QByteArray("* 1 FETCH (X {3} Y)\r\n* 2 EXISTS\r\n")
                                            << QByteArray("* 1 FETCH (X {3} Y)") << QByteArray("*") << QByteArray()
                                            << none << QByteArray("* 2 EXISTS") << ok;
    // Neither "{3a}" nor "{}" is a size, so each line is a whole response. The open parentheses do
    // not matter: the reader goes on to another line only after a literal.
    QTest::newRow("braces that hold no size") << QByteArray("* 1 FETCH (X {3a}\r\n* 2 FETCH (Y {}\r\n")
                                              << QByteArray("* 1 FETCH (X {3a}") << QByteArray("*") << QByteArray()
                                              << none << QByteArray("* 2 FETCH (Y {}") << ok;
    // Status texts are free text: a "{n}" at their end announces nothing.
    QTest::newRow("status text ending in braces") << QByteArray("* OK [ALERT] {5}\r\nZ0001 OK x\r\n")
                                                  << QByteArray("* OK [ALERT] {5}") << QByteArray("*")
                                                  << QByteArray("OK") << none << QByteArray("Z0001 OK x") << ok;
    // Read as an announcement, "{3}" would swallow "* O" from the next line, and the following
    // response would begin at "K".
    QTest::newRow("BYE ending in braces") << QByteArray("* BYE later {3}\r\n* OK\r\n") << QByteArray("* BYE later {3}")
                                          << QByteArray("*") << QByteArray("BYE") << none << QByteArray("* OK") << ok;
    QTest::newRow("tagged text ending in braces") << QByteArray("Z0001 NO try again {1}\r\n* OK\r\n")
                                                  << QByteArray("Z0001 NO try again {1}") << QByteArray("Z0001")
                                                  << QByteArray("NO") << none << QByteArray("* OK") << ok;
    QTest::newRow("continuation ending in braces") << QByteArray("+ go on {2}\r\n* OK\r\n")
                                                   << QByteArray("+ go on {2}") << QByteArray("+") << QByteArray()
                                                   << none << QByteArray("* OK") << ok;

    // Quoted strings.
    QTest::newRow("quoted message with escapes and braces")
        << QByteArray("* 1 FETCH (RFC822 \"Subject: \\\"q\\\" \\\\ {3}\")\r\n")
        << QByteArray("* 1 FETCH (RFC822 \"Subject: \\\"q\\\" \\\\ {3}\")") << QByteArray("*") << QByteArray()
        << QByteArray("Subject: \"q\" \\ {3}") << none << ok;
    // The search for the item name has to step over quoted strings, escaped quotes included.
    // Otherwise the RFC822 inside the first string would count as the item.
    QTest::newRow("RFC822 inside a quoted string does not count")
        << QByteArray("* 1 FETCH (X \"RFC822 \\\"y\\\"\" BODY[] \"z\")\r\n")
        << QByteArray("* 1 FETCH (X \"RFC822 \\\"y\\\"\" BODY[] \"z\")") << QByteArray("*") << QByteArray() << none
        << none << ok;
    // The read itself succeeds, since the line is complete. Only takeMessage() fails, because the
    // string has no closing quote.
    QTest::newRow("unterminated quoted string") << QByteArray("* 1 FETCH (RFC822 \"abc)\r\n")
                                                << QByteArray("* 1 FETCH (RFC822 \"abc)") << QByteArray("*")
                                                << QByteArray() << none << none << ok;

    // What ends the read.
    QTest::newRow("nothing") << QByteArray() << none << none << none << none << none << "closed";
    QTest::newRow("cut off line") << QByteArray("* OK no end") << none << none << none << none << none << "closed";
    QTest::newRow("cut off literal") << QByteArray("* 1 FETCH (RFC822 {10}\r\nabc") << none << none << none << none
                                     << none << "closed";
    // All three bytes of the literal arrived, but the response ends only with the line after it,
    // so the closed connection is still a failure.
    QTest::newRow("cut off after a literal") << QByteArray("* 1 FETCH (RFC822 {3}\r\nabc") << none << none << none
                                             << none << none << "closed";
    // 5 + 138 = 143 bytes before the line end, over the channel's 128.
    QTest::newRow("overlong line") << "* OK " + QByteArray(int(maxLine) + 10, 'x') + "\r\n" << none << none << none
                                   << none << none << "longer than 128 bytes";
    // The first line is 11 + 55 = 66 bytes long and each later one adds 56: 122, 178, 234, 290.
    // The fifth passes maxText (256), while each line stays under maxLine and the one-byte
    // literals stay far below maxLiteral.
    QByteArray joined = "* 1 FETCH (";
    for (int i = 0; i < 6; ++i)
        joined += "A" + QByteArray(50, 'a') + " {1}\r\nx ";
    QTest::newRow("lines joined by literals, overlong together")
        << joined + ")\r\n" << none << none << none << none << none << "longer than this client accepts";
    // One byte over the limit, so a total of exactly 64 is not what this row tests.
    QTest::newRow("literal over the limit") << QByteArray("* 1 FETCH (RFC822 {65}\r\n") + QByteArray(65, 'x') + ")\r\n"
                                            << none << none << none << none << none
                                            << "announced 65 bytes, more than the 64 bytes";
    // The first 40 bytes fit; with the second 40 the total would be 80. The failure names the size
    // just announced, not the sum.
    QTest::newRow("literals together over the limit")
        << QByteArray("* 1 FETCH (A {40}\r\n") + QByteArray(40, 'x') + " B {40}\r\n" + QByteArray(40, 'x') + ")\r\n"
        << none << none << none << none << none << "announced 40 bytes, more than the 64 bytes";
    // A size too large for qint64 is capped at its maximum instead of wrapping round, so it still
    // compares as over the limit and is refused.
    QTest::newRow("literal size beyond any integer") << QByteArray("* 1 FETCH (RFC822 {99999999999999999999999}\r\n")
                                                     << none << none << none << none << none
                                                     << "announced 9223372036854775807 bytes";
}

void TestImapResponse::read()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, shape);
    QFETCH(QByteArray, tag);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, next);
    QFETCH(QString, error);

    // The buffer reads straight from input and the channel reads from the buffer, so input has to
    // outlive both and stay unchanged while they are in use.
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineChannel channel(&buffer, std::chrono::milliseconds(1000), maxLine);
    ImapResponse::Limits limits;
    limits.maxText = maxText;
    limits.maxLiteral = maxLiteral;
    try {
        ImapResponse r = ImapResponse::read(channel, limits);
        // A row that expects a failure must not get this far: read() should have thrown, and
        // control would be in the catch below.
        QVERIFY2(error.isEmpty(), "no failure");
        QCOMPARE(shapeOf(r), shape);
        QCOMPARE(r.tag(), tag);
        QCOMPARE(r.isUntagged(), tag == "*");
        QCOMPARE(r.isContinuation(), tag == "+");
        QCOMPARE(r.status(), status);
        // Starts empty, so for a row without a message the comparison below also shows that a
        // failed takeMessage() put nothing into it.
        QByteArray taken;
        QCOMPARE(r.takeMessage(&taken), !message.isNull());
        QCOMPARE(taken, message.isNull() ? QByteArray() : message);
        // Reading on from the same channel shows that the first read stopped exactly at its own
        // end. Rows with a null next skip this, as a read at the end of the input would throw and
        // fail the row.
        if (!next.isNull())
            QCOMPARE(ImapResponse::read(channel, limits).text, next);
    } catch (const UserError &e) {
        // Failures of the second read land here too. In a row that expects success the description
        // becomes the test's failure text.
        QVERIFY2(!error.isEmpty(), qPrintable(e.description()));
        // The column holds only a fragment, so the rows do not depend on the full wording.
        QVERIFY2(e.description().contains(error), qPrintable(e.description()));
    }
}

// The hook sees a literal's size before any of it is read, and its refusal
// ends the read there.
void TestImapResponse::literalRefusedBeforeItIsRead()
{
    // The second literal starts at byte 30: 18 bytes up to the first line end, then "abc B {20}"
    // and its line end make 12 more. Its bytes are really there, so a reader that went on would
    // find them.
    QByteArray input = "* 1 FETCH (A {3}\r\nabc B {20}\r\n" + QByteArray(20, 'x') + ")\r\n";
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineChannel channel(&buffer, std::chrono::milliseconds(1000), maxLine);
    QList<qint64> sizes;
    QCOMPARE(failureOf([&] {
        // Both sizes have to pass the default limits, so that the refusal comes from the hook.
        // What the hook throws must leave read() with its text unchanged.
        ImapResponse::read(channel, ImapResponse::Limits(), [&](qint64 size) {
            sizes << size;
            if (size > 10)
                throw UserError(QStringLiteral("refused"));
        });
    }), QStringLiteral("refused"));
    // One call for each literal, in order: 3 was let through and its bytes were read, 20 was
    // refused.
    QCOMPARE(sizes, (QList<qint64>{3, 20}));
    // The position is still that of the first "x", so none of the refused literal was taken from
    // the device.
    QCOMPARE(buffer.pos(), qint64(input.indexOf("xxx")));
}

// In rows with an error the numbers and count columns are not compared, since add() throws before
// the checks.
void TestImapResponse::searchNumbers_data()
{
    QTest::addColumn<QList<QByteArray>>("responses");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QList<QByteArray>>("numbers");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("error");

    using L = QList<QByteArray>;
    QTest::newRow("empty") << L{"* SEARCH"} << 20 << L() << qint64(0) << QString();
    QTest::newRow("empty, trailing blank") << L{"* SEARCH "} << 20 << L() << qint64(0) << QString();
    QTest::newRow("fewer than kept") << L{"* SEARCH 1 2 3"} << 20 << L{"1", "2", "3"} << qint64(3) << QString();
    // keep is 2, so of 5 3 9 4 the last two remain, neither sorted nor the largest, while the
    // count still covers all four.
    QTest::newRow("the last, in server order") << L{"* SEARCH 5 3 9 4"} << 2 << L{"9", "4"} << qint64(4) << QString();
    QTest::newRow("runs of blanks") << L{"* search  1   2 "} << 20 << L{"1", "2"} << qint64(2) << QString();
    // Numbers are kept as the bytes the server sent, so "007" does not turn into "7". 4294967295
    // is the largest 32-bit value and has ten digits.
    QTest::newRow("leading zeros go back as sent") << L{"* SEARCH 007 4294967295"} << 20 << L{"007", "4294967295"}
                                                   << qint64(2) << QString();
    // The tail spans calls of add(): after 1 2 3 and an empty response, 4 and 5 push out 1 and 2.
    // The count goes on to 5.
    QTest::newRow("across responses") << L{"* SEARCH 1 2 3", "* SEARCH", "* SEARCH 4 5"} << 3 << L{"3", "4", "5"}
                                      << qint64(5) << QString();
    // Zeros alone are refused however many there are, although "007" above passes. The failure
    // quotes the response.
    QTest::newRow("zero") << L{"* SEARCH 1 00 2"} << 20 << L() << qint64(0) << "not a list of numbers: * SEARCH 1 00 2";
    QTest::newRow("letters") << L{"* SEARCH 1 2a"} << 20 << L() << qint64(0) << "not a list of numbers";
    QTest::newRow("eleven digits") << L{"* SEARCH 12345678901"} << 20 << L() << qint64(0) << "not a list of numbers";
    // Only the space separates numbers; a tab makes "1\t2" one bad item.
    QTest::newRow("a tab is no blank") << L{"* SEARCH 1\t2"} << 20 << L() << qint64(0) << "not a list of numbers";
    // The 5000 good numbers ahead of it do not excuse the bad item: the whole response is refused.
    QTest::newRow("a bad number late in a flood")
        << L{"* SEARCH " + QByteArray("1 ").repeated(5000) + "x"} << 20 << L() << qint64(0) << "not a list of numbers";
}

void TestImapResponse::searchNumbers()
{
    QFETCH(QList<QByteArray>, responses);
    QFETCH(int, keep);
    QFETCH(QList<QByteArray>, numbers);
    QFETCH(qint64, count);
    QFETCH(QString, error);
    // One collector serves all responses of the row, because its tail and count carry over from
    // one add() to the next.
    ImapSearchNumbers search(keep);
    try {
        for (const QByteArray &text : responses) {
            // Built by hand with nothing but its text; no channel is needed to test the number
            // parsing.
            ImapResponse r;
            r.text = text;
            // The name is matched without regard to case, as the "* search" row needs.
            QVERIFY(r.isData("SEARCH"));
            search.add(r);
        }
        QVERIFY2(error.isEmpty(), "no failure");
        QCOMPARE(search.numbers(), numbers);
        QCOMPARE(search.count(), count);
        // kept() is how many numbers are held, at most keep, whereas count() is how many were
        // seen.
        QCOMPARE(search.kept(), numbers.size());
    } catch (const UserError &e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.description()));
        QVERIFY2(e.description().contains(error), qPrintable(e.description()));
    }
}

// A SEARCH response of a million numbers, read from raw bytes: every number
// counts, the last twenty are kept in the server's order, and holding them
// takes no memory beyond the response text itself.
void TestImapResponse::searchFloodKeepsOnlyTheTail()
{
    const int total = 1000000;
    QByteArray input = "* SEARCH";
    for (int n = 1; n <= total; ++n)
        input += ' ' + QByteArray::number(n);
    input += "\r\n";
    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // No line limit is passed here: the response is a single line of about 6.9 MB, which the short
    // limit of the other rows would refuse.
    LineChannel channel(&buffer, std::chrono::milliseconds(1000));
    const ImapResponse r = ImapResponse::read(channel, ImapResponse::Limits());
    // The two bytes less are the line end, which is not part of the text.
    QCOMPARE(r.text.size(), input.size() - 2);

    ImapSearchNumbers search(20);
    // uordblks is glibc's figure for heap bytes in use. Only add() may stand between the two
    // readings, or other allocations would be counted as its own. Memory freed before add()
    // returns does not show, so this measures what is held, not the peak.
    const size_t heapBefore = mallinfo2().uordblks;
    search.add(r);
    const size_t heapAfter = mallinfo2().uordblks;
    QCOMPARE(search.count(), qint64(total));
    QCOMPARE(search.kept(), 20);
    QList<QByteArray> last;
    // From 999981 to 1000000, twenty numbers in ascending order, as they were sent.
    for (int n = total - 19; n <= total; ++n)
        last << QByteArray::number(n);
    QCOMPARE(search.numbers(), last);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer puts its own allocator in place of glibc's, so the two readings say nothing
    // about add() in such a build and are left unchecked.
    Q_UNUSED(heapBefore);
    Q_UNUSED(heapAfter);
#else
    // One heap block per number would be tens of MB here (the response
    // text is 6.9 MB); the twenty slots take a few hundred bytes.
    QVERIFY2(heapAfter < heapBefore + 4096, qPrintable(QString::number(qint64(heapAfter) - qint64(heapBefore))));
#endif
}

// Runs the tests under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestImapResponse)
#include "tst_imapresponse.moc"
