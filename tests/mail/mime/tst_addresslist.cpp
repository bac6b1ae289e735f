// RFC 5322 address lists as the envelope reads them.

#include "mail/mime/addresslist.h"

#include <QTest>

using namespace zorva::mail;

// Checks how address text is read: parseAddressList for the plain addresses, parseAddressItems for
// names and their places in the text, envelopeSender and envelopeRecipients for what a From or To
// value yields. Qt Test calls a slot ending in _data first to fill a table, then runs its partner
// once per row, where QFETCH picks the columns by name and type. domainCharacters has no table and
// loops over character codes itself. The slots share no state, so their order does not matter. A
// list is read whole or refused whole, but envelopeSender can take a first address that stands
// before unreadable text.
class TestAddressList : public QObject
{
    Q_OBJECT

private slots:
    void parseAddressList_data();
    void parseAddressList();
    void domainCharacters();
    void items_data();
    void items();
    void envelopeSender_data();
    void envelopeSender();
    void envelopeRecipients_data();
    void envelopeRecipients();
};

// Rows marked true carry the addresses in the order typed. Rows marked false carry an empty list
// that is not compared, because a refused text gives no value at all.
void TestAddressList::parseAddressList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("addresses");

    const QStringList none;
    QTest::newRow("bare address") << "bob@example.org" << true << QStringList{"bob@example.org"};
    QTest::newRow("display name and angle brackets")
        << "Bob Example <bob@example.org>" << true << QStringList{"bob@example.org"};
    QTest::newRow("angle brackets alone") << "<bob@example.org>" << true << QStringList{"bob@example.org"};
    QTest::newRow("two, in order, blanks around")
        << "  b@x.org ,  Ann <a@y.org>  " << true << QStringList{"b@x.org", "a@y.org"};
    QTest::newRow("comma inside a quoted display name")
        << "\"Smith, Ann\" <ann@example.com>, bob@example.org" << true
        << QStringList{"ann@example.com", "bob@example.org"};
    // The comma and the inner parentheses belong to the comment, so the text holds one item. A
    // reader that split at commas before tracking nesting would see two.
    QTest::newRow("comments, with a comma and nesting")
        << "(team lead, (really)) ann@example.com (Ann)" << true << QStringList{"ann@example.com"};
    QTest::newRow("dotted display name (obsolete)") << "J. R. Smith <jr@example.com>" << true
                                                    << QStringList{"jr@example.com"};
    // The blank cannot stand in an unquoted local part, so the quotes are part of the result.
    // Compare "john.doe" below, where dropping them changes nothing.
    QTest::newRow("quoted local part that needs its quotes")
        << "\"john doe\"@example.com" << true << QStringList{"\"john doe\"@example.com"};
    // Without the C++ escapes the text is <"a\"b\\c"@example.com>. Both backslash pairs come back
    // as typed, since the quoted form has to stay valid as an address.
    QTest::newRow("quoted local part with escapes")
        << "<\"a\\\"b\\\\c\"@example.com>" << true << QStringList{"\"a\\\"b\\\\c\"@example.com"};
    QTest::newRow("needless quotes dropped") << "\"john.doe\"@example.com" << true
                                             << QStringList{"john.doe@example.com"};
    QTest::newRow("domain literal") << "root@[127.0.0.1]" << true << QStringList{"root@[127.0.0.1]"};
    QTest::newRow("obsolete route, with its comma")
        << "Ann <@relay1.example,@relay2.example:ann@example.com>, b@x.org" << true
        << QStringList{"ann@example.com", "b@x.org"};
    // Blanks around dots and @ are removed from the result, so the address comes back in its
    // compact form.
    QTest::newRow("blanks around the dots and @ (obsolete)") << "john . doe @ example . com" << true
                                                             << QStringList{"john.doe@example.com"};
    QTest::newRow("atext specials") << "a!#$%&'*+-/=?^_`{|}~b@example.com" << true
                                    << QStringList{"a!#$%&'*+-/=?^_`{|}~b@example.com"};
    // Reading succeeds here although the local part is not ASCII. A caller that cannot handle such
    // an address has to check for it, as a value being present does not mean ASCII.
    QTest::newRow("non-ASCII kept for the caller to refuse")
        << QString::fromUtf8("Jürgen <jürgen@example.de>") << true << QStringList{QString::fromUtf8("jürgen@example.de")};

    QTest::newRow("empty") << "" << false << none;
    QTest::newRow("blanks only") << "   " << false << none;
    QTest::newRow("trailing comma") << "a@x.org," << false << none;
    QTest::newRow("leading comma") << ", a@x.org" << false << none;
    QTest::newRow("empty item between") << "a@x.org,,b@y.org" << false << none;
    QTest::newRow("semicolon separator") << "a@x.org; b@y.org" << false << none;
    QTest::newRow("two separated by a blank") << "a@x.org b@y.org" << false << none;
    QTest::newRow("group") << "undisclosed-recipients:;" << false << none;
    QTest::newRow("group with members") << "team: a@x.org, b@y.org;" << false << none;
    QTest::newRow("no @") << "bob" << false << none;
    QTest::newRow("no domain") << "bob@" << false << none;
    QTest::newRow("no local part") << "@example.org" << false << none;
    QTest::newRow("two @") << "a@b@c" << false << none;
    QTest::newRow("double dot") << "john..doe@example.com" << false << none;
    QTest::newRow("trailing dot in domain") << "a@example.com." << false << none;
    // An unquoted @ cannot be part of a display name. Accepting this row would mean choosing
    // silently between two addresses.
    QTest::newRow("address as display name") << "a@x.org <b@y.org>" << false << none;
    QTest::newRow("unclosed angle") << "Ann <a@x.org" << false << none;
    QTest::newRow("text after angle") << "<a@x.org> more" << false << none;
    QTest::newRow("empty angle") << "<>" << false << none;
    QTest::newRow("unclosed quote") << "\"Ann <a@x.org>" << false << none;
    QTest::newRow("unclosed comment") << "a@x.org (Ann" << false << none;
    QTest::newRow("stray parenthesis") << "a@x.org)" << false << none;
    // The hex escape ends at the @, which is no hex digit, so the local part is "a" followed by
    // the character U+0001.
    QTest::newRow("control character") << QString("a\x01@x.org") << false << none;
    QTest::newRow("backslash outside quotes") << "a\\b@x.org" << false << none;
}

void TestAddressList::parseAddressList()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(QStringList, addresses);
    // The full qualification is needed: inside the class the plain name finds the test slot, which
    // hides the function under test.
    const std::optional<QStringList> got = zorva::mail::parseAddressList(text);
    QCOMPARE(got.has_value(), readable);
    // An empty optional must not be dereferenced, so the addresses are compared only for text that
    // was read. The line above has already settled whether it should have been.
    if (got)
        QCOMPARE(*got, addresses);
}

// Each byte value inside a domain: what reads as an atom's character
// (atext, and non-ASCII as RFC 6532 has it) or a dot keeps the address
// whole; every other character ends it, so the text is no address.
void TestAddressList::domainCharacters()
{
    const QByteArray atext = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&'*+-/=?^_`{|}~";
    for (int u = 0; u < 256; ++u) {
        const QString address = QLatin1String("a@x") + QChar(u) + QLatin1String("y.example");
        // Codes from 0x80 to 0xFF count as non-ASCII characters of the domain, here U+0080 to
        // U+00FF, not as bytes of UTF-8. Code 0 is not found in atext, because contains() does not
        // count the terminator.
        const bool inDomain = atext.contains(char(u)) || u == '.' || u >= 0x80;
        const std::optional<QStringList> got = zorva::mail::parseAddressList(address);
        // The code is printed on failure, since this loop has no row name to tell which character
        // went wrong.
        QVERIFY2(got.has_value() == inDomain, qPrintable(QString::number(u)));
        if (got)
            QCOMPARE(*got, QStringList{address});
    }
}

// Item by item: the display name, and the text where it and the address
// stand (what the builder replaces by encoded-words, and what it keeps).
void TestAddressList::items_data()
{
    // The three lists run in parallel, one entry per address. An address without a name keeps its
    // place with an empty string, so that the indexes still match.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("nameTexts");    // text.mid(nameBegin, ...), empty when none
    QTest::addColumn<QStringList>("addressTexts"); // text.mid(addressBegin, ...)

    QTest::newRow("name and angle brackets") << QString::fromUtf8("Zoë Smith <zoe@x.test>")
                                             << QStringList{QString::fromUtf8("Zoë Smith")}
                                             << QStringList{QString::fromUtf8("Zoë Smith")}
                                             << QStringList{"<zoe@x.test>"};
    // The name loses its quotes but its range keeps them, so replacing the range replaces the
    // quotes too. The blanks and the comma around the items lie in neither range.
    QTest::newRow("quoted name with a comma, then a bare address")
        << "  \"Smith, Ann\"  <ann@x.test> ,bob@y.test " << QStringList{"Smith, Ann", ""}
        << QStringList{"\"Smith, Ann\"", ""} << QStringList{"<ann@x.test>", "bob@y.test"};
    QTest::newRow("blanks between words become one") << "Ann   Lee <a@b.c>" << QStringList{"Ann Lee"}
                                                     << QStringList{"Ann   Lee"} << QStringList{"<a@b.c>"};
    QTest::newRow("quoted pairs undone") << "\"a\\\"b\" <a@b.c>" << QStringList{"a\"b"}
                                         << QStringList{"\"a\\\"b\""} << QStringList{"<a@b.c>"};
    QTest::newRow("dotted name (obsolete)") << "J. R. Smith <jr@x.test>" << QStringList{"J. R. Smith"}
                                            << QStringList{"J. R. Smith"} << QStringList{"<jr@x.test>"};
    // The range of the name starts after (c) and ends before the angle bracket, so (x) lies inside
    // it although the name itself is "Ann Lee". Code that replaces the range must deal with that
    // comment.
    QTest::newRow("comments: outside kept out, inside spanned")
        << "(c) Ann (x) Lee <a@b.c> (d)" << QStringList{"Ann Lee"} << QStringList{"Ann (x) Lee"}
        << QStringList{"<a@b.c>"};
    QTest::newRow("route inside the brackets") << "Ann <@r1.example,@r2.example:ann@x.test>" << QStringList{"Ann"}
                                               << QStringList{"Ann"}
                                               << QStringList{"<@r1.example,@r2.example:ann@x.test>"};
    QTest::newRow("angle brackets alone") << "<a@b.c>" << QStringList{""} << QStringList{""} << QStringList{"<a@b.c>"};
}

void TestAddressList::items()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QStringList, nameTexts);
    QFETCH(QStringList, addressTexts);
    const auto got = zorva::mail::parseAddressItems(text);
    QVERIFY(got);
    QStringList gotNames, gotNameTexts, gotAddressTexts;
    for (const zorva::mail::AddressListItem &item : *got) {
        gotNames << item.displayName;
        // A negative nameBegin marks an item without a name. It has to be tested before mid(),
        // which would not treat it as "no range". The end offsets are exclusive, hence end minus
        // begin as the length.
        gotNameTexts << (item.nameBegin < 0 ? QString() : text.mid(item.nameBegin, item.nameEnd - item.nameBegin));
        gotAddressTexts << text.mid(item.addressBegin, item.addressEnd - item.addressBegin);
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotNameTexts, nameTexts);
    QCOMPARE(gotAddressTexts, addressTexts);
}

void TestAddressList::envelopeSender_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("sender");

    QTest::newRow("bare") << "alice@example.com" << "alice@example.com";
    QTest::newRow("display name") << "Alice Example <alice@example.com>" << "alice@example.com";
    QTest::newRow("first of several") << "alice@example.com, Bob <bob@example.org>" << "alice@example.com";
    // The rest of the field need not be readable: ";;" would make parseAddressList refuse the
    // text, yet the first address is still the sender.
    QTest::newRow("first readable, rest not") << "alice@example.com, ;;" << "alice@example.com";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("name only") << "Alice Example" << "";
    QTest::newRow("empty angle") << "<>" << "";
    QTest::newRow("unclosed quote") << "\"Alice <alice@example.com>" << "";
}

void TestAddressList::envelopeSender()
{
    QFETCH(QString, from);
    QFETCH(QString, sender);
    QCOMPARE(zorva::mail::envelopeSender(from), sender);
}

void TestAddressList::envelopeRecipients_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("recipients");

    // One empty string, not an empty list. An unreadable To value yields a single empty recipient,
    // so callers cannot take an empty list as the sign of failure.
    const QStringList emptyRecipient{QString()};
    QTest::newRow("two in order") << "b@x.org, Ann <a@y.org>" << QStringList{"b@x.org", "a@y.org"};
    QTest::newRow("one") << "Bob <bob@example.org>" << QStringList{"bob@example.org"};
    QTest::newRow("empty field") << "" << emptyRecipient;
    QTest::newRow("trailing comma") << "b@x.org," << emptyRecipient;
    QTest::newRow("semicolons") << "b@x.org; a@y.org" << emptyRecipient;
    QTest::newRow("blank between two") << "b@x.org a@y.org" << emptyRecipient;
    QTest::newRow("group") << "undisclosed:;" << emptyRecipient;
}

void TestAddressList::envelopeRecipients()
{
    QFETCH(QString, to);
    QFETCH(QStringList, recipients);
    const QStringList got = zorva::mail::envelopeRecipients(to);
    QCOMPARE(got, recipients);
}

QTEST_GUILESS_MAIN(TestAddressList)
#include "tst_addresslist.moc"
