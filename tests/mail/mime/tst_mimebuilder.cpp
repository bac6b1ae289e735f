// The outgoing message, byte for byte: header block, part header, content
// rules, folding and encoded-words, the boundary and its collision rule.

#include "mail/mime/headertext.h"
#include "mail/mime/mimebuilder.h"
#include "mail/mime/mimemessage.h"
#include "readbackcases.h"

#include <QRegularExpression>
#include <QTest>

using zorva::mail::MimeBuilder;

namespace {

// Checks the messages MimeBuilder::build writes, mostly against a fixed Origin so that date,
// Message-ID and boundary are known in advance. message() composes the expected bytes and
// fieldLines() cuts one header field out of a result. Some tests compare the bytes, others parse
// the result again with MimeEntity or hand it to verifyReadBack. Where build() is called without
// an Origin it picks these values itself, and the tests look at their form or at what reads back.
const QByteArray Digits = "0123456789012345678";
// Fifteen equals signs, the 19 digits above and two more equals signs, 36 characters in all. It
// must change together with Digits, which reaches the builder through Origin.
const QByteArray Boundary = "===============0123456789012345678==";
// 22:30 at UTC+1 on a Friday: 21:30 UTC in the Message-ID.
const MimeBuilder::Origin Origin{QDateTime(QDate(2026, 12, 18), QTime(22, 30), Qt::OffsetFromUTC, 3600),
                                 "0123456789abcdef", Digits, QStringLiteral("host.test")};

// The message built with Origin; domain: what the Message-ID must end in.
QByteArray message(const QByteArray &boundary, const QByteArray &domain, const QByteArray &from, const QByteArray &to,
                   const QByteArray &subject, bool ascii, const QByteArray &content)
{
    // from, to and subject are complete field lines with their own CR LF, while content comes
    // without a final one. The CR LF before the closing delimiter belongs to the delimiter, so a
    // body that ends in a line break shows two in a row.
    return "Date: Fri, 18 Dec 2026 22:30:00 +0100\r\n"
           "Message-ID: <20261218213000.0123456789abcdef@" + domain + ">\r\n"
           "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n"
           "MIME-Version: 1.0\r\n"
           + from + to + subject + "\r\n"
           "--" + boundary + "\r\n"
           + (ascii ? QByteArray("Content-Type: text/plain; charset=\"us-ascii\"\r\n"
                                 "MIME-Version: 1.0\r\n"
                                 "Content-Transfer-Encoding: 7bit\r\n")
                    : QByteArray("Content-Type: text/plain; charset=\"utf-8\"\r\n"
                                 "MIME-Version: 1.0\r\n"
                                 "Content-Transfer-Encoding: base64\r\n"))
           + "\r\n" + content + "\r\n--" + boundary + "--\r\n";
}

// The header lines of one field, as built.
QByteArrayList fieldLines(const QByteArray &built, const QByteArray &name)
{
    QByteArrayList lines;
    // Only the text before the first empty line is searched, so a part header or a body line that
    // looks like the field is not picked up.
    const QByteArray head = built.left(built.indexOf("\r\n\r\n"));
    bool in = false;
    for (const QByteArray &line : head.split('\n')) {
        // Splitting at LF leaves the CR on the line. It is cut off so that sizes measured by
        // headerLimits count only the line itself.
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (l.startsWith(name + ": "))
            in = true;
        else if (!l.startsWith(' ') && !l.startsWith('\t'))
            in = false;
        // A line that starts with a blank or tab leaves the flag as it was, so folded lines are
        // kept with their field. They keep the leading blank.
        if (in)
            lines << l;
    }
    return lines;
}

} // namespace

// Rows for the slots come from the _data slot of the same name. Most slots pass Origin or a
// changed copy of it; randomBoundary, readsBack and standardReader let build() choose date and
// identifiers.
class TestMimeBuilder : public QObject
{
    Q_OBJECT

private slots:
    void exactBytes_data();
    void exactBytes();
    void boundaryCollision_data();
    void boundaryCollision();
    void randomBoundary();
    void origin_data();
    void origin();
    void originHostCharacters();
    void headerLimits_data();
    void headerLimits();
    void readsBack_data();
    void readsBack();
    // These rows come from the shared table in readbackcases.h, which must supply the from, to,
    // subject and body columns that standardReader fetches.
    void standardReader_data() { zorva::mailtest::readBackTable(); }
    void standardReader();
};

void TestMimeBuilder::exactBytes_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("expected");

    // Only a line starting with exactly "From " gets the ">": lower case, a leading blank and
    // "Fromage" do not. LF, CR LF and a lone CR each become one CR LF.
    QTest::newRow("ascii: line breaks, From rule and its non-cases")
        << "Alice <alice@example.com>" << "bob@example.org" << "Hello"
        << "From the start\nHi Bob,\nFrom here\nfrom there\n From x\nFromage\tFrom \r\nlast\rline\n"
        << message(Boundary, "example.com", "From: Alice <alice@example.com>\r\n", "To: bob@example.org\r\n", "Subject: Hello\r\n", true,
                   ">From the start\r\nHi Bob,\r\n>From here\r\nfrom there\r\n From x\r\nFromage\tFrom \r\nlast\r\nline\r\n");
    // No ">" is added, as base64 hides the line start anyway. The line break is made CR LF before
    // encoding: 13 bytes give 20 characters, where a bare LF would give 16.
    QTest::newRow("one accented letter: utf-8, base64, no >")
        << "a@b.c" << "d@e.f" << "Caf" << QString::fromUtf8("Café\nFrom x")
        << message(Boundary, "b.c", "From: a@b.c\r\n", "To: d@e.f\r\n", "Subject: Caf\r\n", false, "Q2Fmw6kNCkZyb20geA==");
    // The é takes two bytes, so 102 bytes make 136 base64 characters: one line of 76 and one of
    // 60.
    QTest::newRow("base64 in lines of 76") << "a@b.c" << "d@e.f" << "s" << QString::fromUtf8("é") + QString(100, 'x')
                                           << message(Boundary, "b.c", "From: a@b.c\r\n", "To: d@e.f\r\n", "Subject: s\r\n", false,
                                                      "w6l4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4\r\n"
                                                      "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4");
    // Empty fields are still written, with the blank after the colon. No sender address means no
    // domain, so the Message-ID ends in the local host name.
    QTest::newRow("everything empty") << "" << "" << "" << ""
                                      << message(Boundary, "host.test", "From: \r\n", "To: \r\n", "Subject: \r\n", true, "");
    // More words would fit within 78 characters, but a comma is preferred to a later blank as the
    // place to fold. The blank after it starts the next line, so unfolding restores the text.
    QTest::newRow("long subject folds after the comma")
        << "a@b.c" << "d@e.f" << "Quarterly report: figures, charts and the summary of what we decided at the meeting"
        << "x"
        << message(Boundary, "b.c", "From: a@b.c\r\n", "To: d@e.f\r\n",
                   "Subject: Quarterly report: figures,\r\n charts and the summary of what we decided at the meeting\r\n",
                   true, "x");
    // The first line ends after the second comma at 69 characters. Carol's entry would bring it to
    // 103.
    QTest::newRow("address list folds at the last comma that fits")
        << "a@b.c" << "Alice Example <alice@example.com>, Bob Example <bob@example.org>, Carol Example <carol@example.net>"
        << "s" << "x"
        << message(Boundary, "b.c", "From: a@b.c\r\n",
                   "To: Alice Example <alice@example.com>, Bob Example <bob@example.org>,\r\n Carol Example <carol@example.net>\r\n",
                   "Subject: s\r\n", true, "x");
    // The shorter encoding is chosen per value: Q needs 17 characters for this text, base64 20 for
    // its 13 bytes.
    QTest::newRow("Q when shorter") << "a@b.c" << "d@e.f" << QString::fromUtf8("Café au lait") << "x"
                                    << message(Boundary, "b.c", "From: a@b.c\r\n", "To: d@e.f\r\n",
                                               "Subject: =?utf-8?q?Caf=C3=A9_au_lait?=\r\n", true, "x");
    // Both forms take 12 characters: six letters plus six for =C3=A9 in Q, and 8 bytes in base64.
    // The tie goes to Q.
    QTest::newRow("Q when equally long") << "a@b.c" << "d@e.f" << QString::fromUtf8("abcdefé") << "x"
                                         << message(Boundary, "b.c", "From: a@b.c\r\n", "To: d@e.f\r\n",
                                                    "Subject: =?utf-8?q?abcdef=C3=A9?=\r\n", true, "x");
    // A Greek letter costs six characters in Q. The text is split after a blank, and that blank is
    // encoded in the first word, because readers drop the one between the words. The first line is
    // 77 characters long.
    QTest::newRow("B when shorter, one word a line")
        << "a@b.c" << "d@e.f" << QString::fromUtf8("Ελληνικά γράμματα και πολλές άλλες λέξεις εδώ") << "x"
        << message(Boundary, "b.c", "From: a@b.c\r\n", "To: d@e.f\r\n",
                   "Subject: =?utf-8?b?zpXOu867zrfOvc65zrrOrCDOs8+BzqzOvM68zrHPhM6xIM66zrHOuSA=?=\r\n"
                   " =?utf-8?b?z4DOv867zrvOrc+CIM6szrvOu861z4IgzrvOrc6+zrXOuc+CIM61zrTPjg==?=\r\n",
                   true, "x");
    QTest::newRow("non-ASCII display name: only the name encoded")
        << QString::fromUtf8("Jürgen Müller <jm@example.de>") << "d@e.f" << "s" << "x"
        << message(Boundary, "example.de", "From: =?utf-8?b?SsO8cmdlbiBNw7xsbGVy?= <jm@example.de>\r\n", "To: d@e.f\r\n",
                   "Subject: s\r\n", true, "x");
    // The third name is encoded without its quotes: 14 bytes, comma included, make 20 characters.
    // Inside an encoded-word the comma can no longer be mistaken for a separator, so the quotes
    // are not needed.
    QTest::newRow("To: names encoded item by item, quoted name included, ASCII items as typed")
        << "a@b.c" << QString::fromUtf8("Zoë Smith <zoe@x.test>, Bob <b@y.test>, \"Müller, Jörg\" <jm@z.test>") << "s"
        << "x"
        << message(Boundary, "b.c", "From: a@b.c\r\n",
                   "To: =?utf-8?q?Zo=C3=AB_Smith?= <zoe@x.test>, Bob <b@y.test>,\r\n"
                   " =?utf-8?b?TcO8bGxlciwgSsO2cmc=?= <jm@z.test>\r\n",
                   "Subject: s\r\n", true, "x");
    // A group is not readable as an address list, so there are no name ranges to encode
    // separately. For the same reason no sender address is found, and the Message-ID falls back to
    // host.test.
    QTest::newRow("a group keeps the whole value encoded")
        << QString::fromUtf8("Team: Zoë <zoe@x.test>;") << "d@e.f" << "s" << "x"
        << message(Boundary, "host.test", "From: =?utf-8?b?VGVhbTogWm/DqyA8em9lQHgudGVzdD47?=\r\n", "To: d@e.f\r\n",
                   "Subject: s\r\n", true, "x");
    // A comment stays a comment, in place, its non-ASCII text encoded
    // inside the parentheses: a reader finds the address and the name, and
    // every character typed is in the field.
    QTest::newRow("a comment inside a non-ASCII display name")
        << QString::fromUtf8("Zoë (work) Smith <zoe@x.test>") << "d@e.f" << "s" << "x"
        << message(Boundary, "x.test", "From: =?utf-8?q?Zo=C3=AB?= (work) Smith <zoe@x.test>\r\n", "To: d@e.f\r\n",
                   "Subject: s\r\n", true, "x");
    // A reader that drops the comment would join the two encoded stretches
    // without a blank: the blank goes inside the first.
    QTest::newRow("a comment between two encoded stretches of a name")
        << QString::fromUtf8("Zoë (work) Jürgen <zoe@x.test>") << "d@e.f" << "s" << "x"
        << message(Boundary, "x.test", "From: =?utf-8?b?Wm/DqyA=?= (work) =?utf-8?q?J=C3=BCrgen?= <zoe@x.test>\r\n",
                   "To: d@e.f\r\n", "Subject: s\r\n", true, "x");
    // The comma in "(Zuhause, €)" is part of a comment and does not end Bob's item. The
    // parentheses stay outside the encoded-word, and Bob's own ASCII name stays as typed.
    QTest::newRow("non-ASCII comments: after a name, in an ASCII name, after an address")
        << "a@b.c" << QString::fromUtf8("Zoë Smith (Büro) <zoe@x.test>, Bob (Zuhause, €) <b@y.test>, c@z.test (Ça)")
        << "s" << "x"
        << message(Boundary, "b.c", "From: a@b.c\r\n",
                   "To: =?utf-8?q?Zo=C3=AB_Smith?= (=?utf-8?b?QsO8cm8=?=) <zoe@x.test>,\r\n"
                   " Bob (=?utf-8?b?WnVoYXVzZSwg4oKs?=) <b@y.test>, c@z.test (=?utf-8?b?w4dh?=)\r\n",
                   "Subject: s\r\n", true, "x");
    // CR LF becomes one blank, not two, before encoding: 18 bytes make 24 characters. Encoded as
    // it was, the break would come back when a reader decodes the subject.
    QTest::newRow("line break in a non-ASCII value becomes a blank first")
        << "a@b.c" << "d@e.f" << QString::fromUtf8("Café\r\nBcc: v@x.org") << "x"
        << message(Boundary, "b.c", "From: a@b.c\r\n", "To: d@e.f\r\n", "Subject: =?utf-8?b?Q2Fmw6kgQmNjOiB2QHgub3Jn?=\r\n",
                   true, "x");
    // The x line has 1000 characters with its equals sign. It is cut into 13 pieces of 75 plus a
    // soft break, then 24 more, which makes 999. The equals sign becomes =3D and the blank at the
    // very end =20. Only the transfer encoding differs from the 7bit message, hence the replace().
    QTest::newRow("a line over 998: quoted-printable, '>From ' kept")
        << "a@b.c" << "d@e.f" << "s" << "From me\n" + QString(999, 'x') + "=\nend "
        << QByteArray(message(Boundary, "b.c", "From: a@b.c\r\n", "To: d@e.f\r\n", "Subject: s\r\n", true,
                              ">From me\r\n" + (QByteArray(75, 'x') + "=\r\n").repeated(13) + QByteArray(24, 'x')
                                  + "=3D\r\nend=20")
                          .replace("7bit", "quoted-printable"));
    // Both the CR LF and the bare LF turn into one blank each, so Bcc and X remain words of the
    // subject.
    QTest::newRow("line break in a header value cannot start a field")
        << "a@b.c" << "d@e.f" << "Hi\r\nBcc: victim@example.org\nX: y" << "x"
        << message(Boundary, "b.c", "From: a@b.c\r\n", "To: d@e.f\r\n", "Subject: Hi Bcc: victim@example.org X: y\r\n", true,
                   "x");
    // A reader may end a line at a CR of its own.
    QTest::newRow("a lone CR in a header value cannot start a field")
        << "a@b.c" << "d@e.f" << "Hello\rBcc: eve@evil.test" << "x"
        << message(Boundary, "b.c", "From: a@b.c\r\n", "To: d@e.f\r\n", "Subject: Hello Bcc: eve@evil.test\r\n", true,
                   "x");
}

void TestMimeBuilder::exactBytes()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QByteArray, expected);
    // With Origin passed in, nothing in the result depends on the clock or on chance, which is
    // what makes a comparison of whole messages possible.
    QCOMPARE(MimeBuilder::build({from, to, subject, body}, Origin), expected);
}

void TestMimeBuilder::boundaryCollision_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("boundary");

    QTest::newRow("no collision") << QString("plain\n--other\n") << Boundary;
    // The blank before the hyphens is enough to avoid a clash, as a delimiter counts only at the
    // start of a line.
    QTest::newRow("delimiter not at line start") << QString(" --" + Boundary + "\n") << Boundary;
    QTest::newRow("a delimiter line") << QString("a\n--" + Boundary + "\nb") << QByteArray(Boundary + ".0");
    // The clash is judged by the start of the line, not the whole of it, so words after the
    // boundary do not make the line harmless.
    QTest::newRow("a line that starts like one") << QString("--" + Boundary + "trailing words") << QByteArray(Boundary + ".0");
    // The lone CR also starts a new line. The body then holds lines for the plain boundary and for
    // the one ending in .0, so the count goes on to .1.
    QTest::newRow(".0 taken too") << QString("--" + Boundary + "\r--" + Boundary + ".0--\n") << QByteArray(Boundary + ".1");
    // The é forces base64, whose alphabet has no hyphen, so no encoded line can start with a
    // delimiter and the boundary stays as it is.
    QTest::newRow("base64 never collides") << QString::fromUtf8("é\n--" + Boundary) << Boundary;
}

void TestMimeBuilder::boundaryCollision()
{
    QFETCH(QString, body);
    QFETCH(QByteArray, boundary);
    const QByteArray built = MimeBuilder::build({"a@b.c", "d@e.f", "s", body}, Origin);
    // The boundary is checked in the header and again at the end of the message, since a reader
    // needs the same string in both places.
    QVERIFY(built.contains("\r\nContent-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n"));
    QVERIFY(built.endsWith("\r\n--" + boundary + "--\r\n"));
    // And the part reads back whole.
    const auto parsed = zorva::mail::MimeEntity::parse(built);
    // A body line taken for a delimiter would split the text and give more than one part.
    QCOMPARE(parsed.parts().size(), size_t(1));
}

void TestMimeBuilder::randomBoundary()
{
    const QRegularExpression shape("\r\nContent-Type: multipart/mixed; boundary=\"(={15}[0-9]{19}==)\"\r\n");
    // The pattern is tied to the start of the message, so Date has to come first and Message-ID
    // directly after it. The captured part is 14 digits of time, a dot and 16 hex digits.
    const QRegularExpression id("^Date: [^\r]*\r\nMessage-ID: <([0-9]{14}\\.[0-9a-f]{16})@b\\.c>\r\n");
    // The captures are collected in sets, which drop duplicates: 20 entries after 20 builds mean
    // that no value came twice.
    QSet<QString> seen, ids;
    for (int i = 0; i < 20; ++i) {
        const QByteArray built = MimeBuilder::build({"a@b.c", "d@e.f", "s", "x"});
        const QRegularExpressionMatch m = shape.match(QString::fromLatin1(built));
        QVERIFY2(m.hasMatch(), built.constData());
        // 15 equals signs, 19 digits and two equals signs, the same form as Boundary.
        QCOMPARE(m.captured(1).size(), 36);
        seen.insert(m.captured(1));
        const QRegularExpressionMatch idMatch = id.match(QString::fromLatin1(built));
        QVERIFY2(idMatch.hasMatch(), built.constData());
        ids.insert(idMatch.captured(1));
    }
    QCOMPARE(seen.size(), 20);
    // Built within the same second, each message has a Message-ID of its own.
    QCOMPARE(ids.size(), 20);
}

// The first two lines: the date with English names and the date's own
// offset whatever the locale, and the Message-ID's domain.
void TestMimeBuilder::origin_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("localHost");
    QTest::addColumn<QByteArray>("lines");

    const QDateTime friday = Origin.date;
    QTest::newRow("domain of the display name's address")
        << "Alice <alice@mail.example.com>" << friday << "host.test"
        << QByteArray("Date: Fri, 18 Dec 2026 22:30:00 +0100\r\n"
                      "Message-ID: <20261218213000.0123456789abcdef@mail.example.com>\r\n");
    // The Date line keeps the sender's own offset while the Message-ID uses UTC: 21:05:09 plus
    // 3:30 is 00:35:09 on 4 January.
    QTest::newRow("negative offset with minutes: the next day in UTC")
        << "a@b.c" << QDateTime(QDate(2027, 1, 3), QTime(21, 5, 9), Qt::OffsetFromUTC, -(3 * 3600 + 1800))
        << "host.test"
        << QByteArray("Date: Sun, 03 Jan 2027 21:05:09 -0330\r\n"
                      "Message-ID: <20270104003509.0123456789abcdef@b.c>\r\n");
    QTest::newRow("UTC") << "a@b.c" << QDateTime(QDate(2026, 2, 28), QTime(0, 0), Qt::UTC) << "host.test"
                         << QByteArray("Date: Sat, 28 Feb 2026 00:00:00 +0000\r\n"
                                       "Message-ID: <20260228000000.0123456789abcdef@b.c>\r\n");
    // Cutting at the first @ would give odd"@first.test as the domain. The quoted local part has
    // to be read as one piece, and only the first address counts.
    QTest::newRow("first address of several, quoted local part with an @")
        << "\"a@odd\"@first.test, b@second.test" << friday << "host.test"
        << QByteArray("Date: Fri, 18 Dec 2026 22:30:00 +0100\r\n"
                      "Message-ID: <20261218213000.0123456789abcdef@first.test>\r\n");
    // The brackets are part of the domain and stay in the Message-ID.
    QTest::newRow("address literal") << "a@[192.0.2.1]" << friday << "host.test"
                                     << QByteArray("Date: Fri, 18 Dec 2026 22:30:00 +0100\r\n"
                                                   "Message-ID: <20261218213000.0123456789abcdef@[192.0.2.1]>\r\n");
    QTest::newRow("no address: the local host") << "just a name" << friday << "desk.example.org"
                                                << QByteArray("Date: Fri, 18 Dec 2026 22:30:00 +0100\r\n"
                                                              "Message-ID: <20261218213000.0123456789abcdef@desk.example.org>\r\n");
    // The address itself is readable, but its domain cannot go into the Message-ID, so the local
    // host name is used as if there were no address.
    QTest::newRow("non-ASCII domain: the local host") << QString::fromUtf8("a@bücher.test") << friday << "desk"
                                                      << QByteArray("Date: Fri, 18 Dec 2026 22:30:00 +0100\r\n"
                                                                    "Message-ID: <20261218213000.0123456789abcdef@desk>\r\n");
    // A blank and an underscore are both outside the characters allowed in a host name, so the
    // last fallback, localhost, applies.
    QTest::newRow("no usable host name either") << "" << friday << "my desk_1"
                                                << QByteArray("Date: Fri, 18 Dec 2026 22:30:00 +0100\r\n"
                                                              "Message-ID: <20261218213000.0123456789abcdef@localhost>\r\n");
}

// Each byte value in the local host's name: the Message-ID takes a name of
// letters, digits, hyphens and dots, or a literal of dtext in brackets, and
// "localhost" for anything else.
void TestMimeBuilder::originHostCharacters()
{
    const QByteArray ldh = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-";
    for (int u = 0; u < 256; ++u) {
        // Printable ASCII from 33 to 126 without the brackets and the backslash, which cannot
        // stand unescaped inside a literal. The blank, 32, is therefore refused.
        const bool dtext = u >= 33 && u <= 126 && u != '[' && u != ']' && u != '\\';
        const struct
        {
            QString name;
            // Each code is tried in two places, since the rules differ: an underscore is refused
            // in x_y.test but accepted in [1_2].
            bool taken;
        } hosts[] = {{QLatin1String("x") + QChar(u) + QLatin1String("y.test"), ldh.contains(char(u)) || u == '.'},
                     {QLatin1String("[1") + QChar(u) + QLatin1String("2]"), dtext}};
        for (const auto &host : hosts) {
            MimeBuilder::Origin origin = Origin;
            origin.localHost = host.name;
            // The From value has no @, so the builder cannot take a domain from it and has to turn
            // to localHost.
            const QByteArray built = MimeBuilder::build({"no address", "d@e.f", "s", "x"}, origin);
            // toLatin1() loses nothing here, because the names expected to be taken are pure
            // ASCII.
            const QByteArray domain = host.taken ? host.name.toLatin1() : QByteArray("localhost");
            // Comparing the list of lines also shows that the field is a single unfolded line,
            // even when the host name held a CR or LF.
            QVERIFY2(fieldLines(built, "Message-ID")
                         == QByteArrayList{"Message-ID: <20261218213000.0123456789abcdef@" + domain + ">"},
                     qPrintable(QString::number(u) + QLatin1Char(' ') + host.name));
        }
    }
}

void TestMimeBuilder::origin()
{
    QFETCH(QString, from);
    QFETCH(QDateTime, date);
    QFETCH(QString, localHost);
    QFETCH(QByteArray, lines);
    // The names are English under any locale.
    const QLocale before;
    // The default locale is shared by the whole process. German day and month names differ from
    // the English ones, so a date formatted with the default locale would show up in the Date
    // line.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    MimeBuilder::Origin origin = Origin;
    origin.date = date;
    origin.localHost = localHost;
    const QByteArray built = MimeBuilder::build({from, "d@e.f", "s", "x"}, origin);
    // The locale is put back before the checks, because a failing QCOMPARE returns at once and
    // would leave German set for the tests that follow.
    QLocale::setDefault(before);
    QCOMPARE(built.left(lines.size()), lines);
    // The fixed lines must be followed directly by Content-Type, so nothing may slip in after the
    // Message-ID.
    QVERIFY(built.mid(lines.size()).startsWith("Content-Type: multipart/mixed; boundary="));
}

// Whatever the value, no header line passes 78 characters (unless one
// word alone is longer), no encoded-word passes 75, and the value reads
// back unchanged.
void TestMimeBuilder::headerLimits_data()
{
    QTest::addColumn<QString>("value");
    // True for values with non-ASCII characters. These must consist of encoded-words only, while
    // the others must show up unencoded.
    QTest::addColumn<bool>("encoded");

    QString words;
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    QTest::newRow("many words") << words.trimmed() << false;
    QString list;
    for (int i = 0; i < 12; ++i)
        list += QStringLiteral("Person %1 <person%1@example.com>, ").arg(i);
    // The loop leaves ", " at the end of the list; the two characters are cut off so that the
    // value does not end in an empty item.
    QTest::newRow("address list") << list.chopped(2) << false;
    // 120 letters without a blank offer no place to fold, so this row needs the exception for a
    // line that is a single word.
    QTest::newRow("word longer than a line") << "Re: " + QString(120, 'y') + " end" << false;
    // Folding may break the run of 100 blanks but must not shorten it, as the value is compared
    // character by character afterwards.
    QTest::newRow("runs of blanks") << QString("a") + QString(100, ' ') + "b    c" << false;
    QTest::newRow("Chinese") << QString::fromUtf8("这是一个很长的中文主题，用来检查编码后的每一行都不会超过七十八个字符的限制。") << true;
    QTest::newRow("emoji") << QString::fromUtf8("📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧📧") << true;
    // The blank after the last word is not trimmed here. It is inside an encoded-word and so has
    // to survive reading back.
    QTest::newRow("mostly ASCII, long")
        << QString::fromUtf8("Réunion: ") + words << true;
}

void TestMimeBuilder::headerLimits()
{
    QFETCH(QString, value);
    QFETCH(bool, encoded);
    // The value is tried in each field in turn while the others stay short, since From and To are
    // treated as address lists and Subject is not.
    for (const QByteArray &name : {QByteArray("From"), QByteArray("To"), QByteArray("Subject")}) {
        const MimeBuilder::Fields fields{name == "From" ? value : "a@b.c", name == "To" ? value : "d@e.f",
                                         name == "Subject" ? value : "s", "x"};
        const QByteArray built = MimeBuilder::build(fields, Origin);
        const QByteArrayList lines = fieldLines(built, name);
        QVERIFY(!lines.isEmpty());
        for (const QByteArray &line : lines) {
            // The first line also holds the field name, a colon and a blank, hence size plus two.
            // Without removing them a single long word there would be counted as two.
            const QByteArray content = (line == lines.first() ? line.mid(name.size() + 2) : line).trimmed();
            const bool oneWord = !content.contains(' ') && !content.contains('\t');
            QVERIFY2(line.size() <= 78 || (!encoded && oneWord), line.constData());
            if (encoded) {
                // A continuation line loses only its one leading blank. What is left must be
                // exactly one encoded-word, so a second word or extra blanks on the line would
                // fail.
                const QByteArray word = line.startsWith(' ') ? line.mid(1) : line.mid(name.size() + 2);
                QVERIFY2(word.size() <= 75 && word.startsWith("=?utf-8?") && word.endsWith("?="), line.constData());
            }
        }
        const zorva::mail::MimeEntity parsed = zorva::mail::MimeEntity::parse(built);
        const QByteArray raw = parsed.header(name);
        QCOMPARE(zorva::mail::displayHeader(raw), value);
        // For plain values, removing just the CR LF pairs must restore the text, which shows that
        // folding adds no blanks of its own. The copy is needed because replace() changes the
        // array in place.
        if (!encoded)
            QCOMPARE(QString::fromLatin1(QByteArray(raw).replace("\r\n", "")), value);
    }
}

// The built message read by our own parser gives the text back.
void TestMimeBuilder::readsBack_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text");

    QTest::newRow("ascii") << "one\ntwo\r\nthree" << "one\r\ntwo\r\nthree";
    // The added ">" is not taken off again when reading, so this text does not come back as typed.
    QTest::newRow("ascii From line") << "From me" << ">From me";
    QTest::newRow("utf-8 kept as typed, CR LF line ends")
        << QString::fromUtf8("Grüße\nFrom x\n") << QString::fromUtf8("Grüße\r\nFrom x\r\n");
    // 500 letters of two bytes each become 1336 base64 characters on 18 lines, so the reader has
    // to join the lines before it decodes.
    QTest::newRow("long utf-8") << QString::fromUtf8("ü").repeated(500) << QString::fromUtf8("ü").repeated(500);
    QTest::newRow("empty") << "" << "";
}

void TestMimeBuilder::readsBack()
{
    QFETCH(QString, body);
    QFETCH(QString, text);
    const QByteArray built = MimeBuilder::build({"a@b.c", "d@e.f", "s", body});
    // An LF without a CR before it would make the first count larger than the second. The whole
    // message is covered, the body included.
    QVERIFY(!built.contains('\n') || built.count('\n') == built.count("\r\n"));
    const zorva::mail::MimeEntity parsed = zorva::mail::MimeEntity::parse(built);
    QVERIFY(parsed.isMultipart());
    QCOMPARE(parsed.parts().size(), size_t(1));
    QCOMPARE(zorva::mail::readableText(parsed), text);
}

// Python's email package reads the built message back as typed.
void TestMimeBuilder::standardReader()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    // The clock is read before and after build(), which sets the date itself here. verifyReadBack
    // thus gets the span of time in which the message was made.
    const QDateTime before = QDateTime::currentDateTime();
    const QByteArray built = MimeBuilder::build({from, to, subject, body});
    zorva::mailtest::verifyReadBack(built, before, QDateTime::currentDateTime());
}

QTEST_GUILESS_MAIN(TestMimeBuilder)
#include "tst_mimebuilder.moc"
