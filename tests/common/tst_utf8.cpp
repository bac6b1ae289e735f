// The UTF-8 sequence reader and the two walks on it: one table of
// sequences at every boundary of the well-formed byte table, the reader
// checked against Qt's own UTF-8 decoder over whole ranges of byte values,
// and the lenient decoder's and the validator's treatment of faults.
#include "common/utf8.h"

#include <QTest>
#include <QTextCodec>

using zorva::utf8::Step;

// Both enums travel through the test tables as column types, and addColumn and QFETCH compile only
// for types known to Qt's meta-type system.
Q_DECLARE_METATYPE(zorva::utf8::Step)
Q_DECLARE_METATYPE(zorva::utf8::Invalid)

namespace {

// The pointer borrows the array's buffer, so the array must outlive it unchanged. constData() does
// not detach, which lets a caller build a begin and an end pointer from two separate calls.
const uchar *bytesOf(const QByteArray &b)
{
    return reinterpret_cast<const uchar *>(b.constData());
}

// Whether Qt's decoder takes `n` bytes as exactly one well-formed character,
// and which.
bool qtReadsOneCharacter(const uchar *p, int n, char32_t *cp)
{
    // 106 is the registered MIB number of UTF-8. The static keeps the lookup to one, since the
    // exhaustive test calls this function very often.
    static QTextCodec *const codec = QTextCodec::codecForMib(106);
    // A new state for each call keeps an incomplete tail from leaking into the next one.
    // IgnoreHeader makes the codec pass EF BB BF through as U+FEFF; otherwise it would be
    // swallowed as a byte-order mark and the size check below would see no character.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString s = codec->toUnicode(reinterpret_cast<const char *>(p), n, &state);
    // invalidChars reports malformed bytes, remainingChars a sequence still waiting for more
    // bytes. Either one means that the input is not a complete character.
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    // Counting is done in UCS-4 because a character above U+FFFF takes two QChars, so the length
    // of the string would be 2 for a single four-byte sequence.
    const QVector<uint> ucs4 = s.toUcs4();
    if (ucs4.size() != 1)
        return false;
    *cp = ucs4.first();
    return true;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs a slot named X once per row of
// X_data. The class is defined in a source file, so the .moc include at the end is needed to bring
// in its meta-object code.
class TestUtf8 : public QObject
{
    Q_OBJECT

private slots:
    void readSequence_data();
    void readSequence();
    void readerAgreesWithQt();
    void decodeLenient_data();
    void decodeLenient();
    void firstFault_data();
    void firstFault();
};

// Fault rows expect length 1 whatever the number of bytes that fitted before the fault. Their 0u
// only fills the column, as the code point is compared for characters alone.
void TestUtf8::readSequence_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("length");
    QTest::addColumn<uint>("codePoint");

    const auto C = Step::Character;
    // The explicit size is needed because the constructor taking just a C string would stop at the
    // NUL and give an empty array.
    QTest::newRow("NUL") << QByteArray("\0", 1) << C << 1 << 0u;
    QTest::newRow("DEL") << QByteArray("\x7f") << C << 1 << 0x7fu;
    QTest::newRow("U+0080") << QByteArray("\xc2\x80") << C << 2 << 0x80u;
    QTest::newRow("U+07FF") << QByteArray("\xdf\xbf") << C << 2 << 0x7ffu;
    QTest::newRow("U+0800") << QByteArray("\xe0\xa0\x80") << C << 3 << 0x800u;
    // This row and the next enclose the surrogate gap. ED 9F BF gives 0xD000 + (0x1F << 6) + 0x3F
    // = 0xD7FF, the last value before it.
    QTest::newRow("U+D7FF") << QByteArray("\xed\x9f\xbf") << C << 3 << 0xd7ffu;
    QTest::newRow("U+E000") << QByteArray("\xee\x80\x80") << C << 3 << 0xe000u;
    QTest::newRow("U+FEFF byte-order mark") << QByteArray("\xef\xbb\xbf") << C << 3 << 0xfeffu;
    QTest::newRow("U+FFFF") << QByteArray("\xef\xbf\xbf") << C << 3 << 0xffffu;
    QTest::newRow("U+10000") << QByteArray("\xf0\x90\x80\x80") << C << 4 << 0x10000u;
    QTest::newRow("U+10FFFF") << QByteArray("\xf4\x8f\xbf\xbf") << C << 4 << 0x10ffffu;
    QTest::newRow("followed by more") << QByteArray("\xc3\xa9xyz") << C << 2 << 0xe9u;

    // These bytes cannot begin a well-formed sequence, whatever follows: 80 is a continuation
    // byte, C0 and C1 could only encode values below 0x80, and F5 would start at 0x140000.
    QTest::newRow("lone continuation") << QByteArray("\x80") << Step::BadStart << 1 << 0u;
    QTest::newRow("overlong lead C0") << QByteArray("\xc0\x80") << Step::BadStart << 1 << 0u;
    QTest::newRow("overlong lead C1") << QByteArray("\xc1\xbf") << Step::BadStart << 1 << 0u;
    QTest::newRow("lead F5") << QByteArray("\xf5\x80\x80\x80") << Step::BadStart << 1 << 0u;
    QTest::newRow("FF") << QByteArray("\xff") << Step::BadStart << 1 << 0u;

    // Here the lead is good but narrows the range of the second byte. E0 needs A0 or higher, since
    // E0 9F BF would spell 0x7FF, which fits in two bytes; F4 needs 8F or lower, since F4 90 80 80
    // would be 0x110000.
    QTest::newRow("overlong three bytes") << QByteArray("\xe0\x9f\xbf") << Step::BadContinuation << 1 << 0u;
    QTest::newRow("surrogate U+D800") << QByteArray("\xed\xa0\x80") << Step::BadContinuation << 1 << 0u;
    QTest::newRow("overlong four bytes") << QByteArray("\xf0\x8f\xbf\xbf") << Step::BadContinuation << 1 << 0u;
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << Step::BadContinuation << 1 << 0u;
    QTest::newRow("ASCII in place of a third byte") << QByteArray("\xe2\x82(") << Step::BadContinuation << 1 << 0u;
    QTest::newRow("new lead in place of a second byte") << QByteArray("\xc3\xc3\xa9") << Step::BadContinuation
                                                       << 1 << 0u;
    // A wrong byte counts before the end of the input does.
    QTest::newRow("wrong second byte, then the end") << QByteArray("\xf0(") << Step::BadContinuation << 1 << 0u;

    // Truncated is for input that ends while the bytes so far are still a proper prefix, as F0 9F
    // 98 is of F0 9F 98 80.
    QTest::newRow("two-byte lead alone") << QByteArray("\xc3") << Step::Truncated << 1 << 0u;
    QTest::newRow("three bytes cut after two") << QByteArray("\xe2\x82") << Step::Truncated << 1 << 0u;
    QTest::newRow("four bytes cut after three") << QByteArray("\xf0\x9f\x98") << Step::Truncated << 1 << 0u;
}

void TestUtf8::readSequence()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Step, step);
    QFETCH(int, length);
    QFETCH(uint, codePoint);

    const zorva::utf8::Sequence seq =
            zorva::utf8::readSequence(bytesOf(bytes), bytesOf(bytes) + bytes.size());
    QCOMPARE(seq.step, step);
    QCOMPARE(seq.length, length);
    if (step == Step::Character)
        QCOMPARE(uint(seq.codePoint), codePoint);
}

// Every one- and two-byte input, and every three- and four-byte input whose
// later bytes sit on the edges of the continuation range: the reader takes
// a character exactly where Qt's decoder reads one from the same bytes.
void TestUtf8::readerAgreesWithQt()
{
    // Values for the third and fourth bytes. 7F/80 and BF/C0 straddle the ends of the continuation
    // range; 8F/90 and 9F/A0 straddle the narrower limits that some leads put on a second byte,
    // which must not apply to later bytes.
    const uchar edges[] = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xff};
    uchar buf[4];
    int checked = 0;
    // Tests the first n bytes of buf, which the loops below fill. It returns a bool instead of
    // using QVERIFY, because that macro leaves the enclosing function with a plain return.
    auto check = [&](int n) {
        const zorva::utf8::Sequence seq = zorva::utf8::readSequence(buf, buf + n);
        char32_t qtCp = 0;
        // Only seq.length bytes go to Qt, as the input may hold more than the first character: for
        // 41 41 the reader takes one byte, while Qt would read two characters from both.
        if (seq.step == Step::Character) {
            if (!qtReadsOneCharacter(buf, seq.length, &qtCp) || qtCp != seq.codePoint)
                return false;
        } else {
            // After a fault, no prefix may be a character for Qt either. Were C3 A9 wrongly
            // refused, k = 2 would expose it.
            for (int k = 1; k <= n; ++k) {
                if (qtReadsOneCharacter(buf, k, &qtCp))
                    return false;
            }
        }
        ++checked;
        return true;
    };
    auto hex = [&](int n) { return QByteArray(reinterpret_cast<const char *>(buf), n).toHex(' '); };

    for (int a = 0; a < 256; ++a) {
        buf[0] = uchar(a);
        QVERIFY2(check(1), hex(1).constData());
        for (int b = 0; b < 256; ++b) {
            buf[1] = uchar(b);
            QVERIFY2(check(2), hex(2).constData());
            for (uchar c : edges) {
                buf[2] = c;
                QVERIFY2(check(3), hex(3).constData());
                // A lead below F0 starts no four-byte sequence, so a fourth byte would add nothing
                // but running time.
                if (a < 0xf0)
                    continue;
                for (uchar d : edges) {
                    buf[3] = d;
                    QVERIFY2(check(4), hex(4).constData());
                }
            }
        }
    }
    // Guards against loops that end early and pass without testing much. A full run counts 256 +
    // 65,536 + 720,896 + 495,616 = 1,282,304 inputs.
    QVERIFY(checked > 256 * 256);
}

void TestUtf8::decodeLenient_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<zorva::utf8::Invalid>("invalid");
    QTest::addColumn<QString>("text");

    const auto drop = zorva::utf8::Invalid::Drop;
    const auto replace = zorva::utf8::Invalid::Replace;
    // Holds characters of one, two, three and four bytes, then an ASCII run longer than eight
    // bytes. Nothing in it is faulty, so both modes must give the same text.
    const QByteArray valid("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 long ascii run!");
    QTest::newRow("valid, dropping") << valid << drop << QString::fromUtf8(valid);
    QTest::newRow("valid, replacing") << valid << replace << QString::fromUtf8(valid);
    QTest::newRow("empty") << QByteArray() << replace << QString();
    QTest::newRow("leading byte-order mark skipped") << QByteArray("\xef\xbb\xbfx") << replace << "x";
    QTest::newRow("later byte-order mark kept")
            << QByteArray("x\xef\xbb\xbf") << replace << QString("x") + QChar(0xfeff);
    // One U+FFFD per byte of a faulty sequence, not one per sequence.
    QTest::newRow("truncated at the end") << QByteArray("ab\xe2\x82") << replace
                                          << QString::fromUtf8("ab\uFFFD\uFFFD");
    QTest::newRow("truncated at the end, dropped") << QByteArray("ab\xe2\x82") << drop << "ab";
    // ED A0 80 yields three marks because the fault at ED consumes one byte, and then A0 and 80
    // each fail as a start. The bars show that ASCII between faults is kept.
    QTest::newRow("overlong, surrogate, past U+10FFFF")
            << QByteArray("\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80") << replace
            << QString::fromUtf8("\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD");
    // After a fault the walk restarts at the next byte, so a character
    // right behind a broken lead survives.
    QTest::newRow("broken lead then a character") << QByteArray("\xe2\xc3\xa9") << replace
                                                  << QString::fromUtf8("\uFFFD\xc3\xa9");
    // The literal is split because a hex escape takes in every hex digit after it, and 8, 9 and a
    // to f are such digits. The bad byte is the last of the first eight.
    QTest::newRow("lone continuation inside an ASCII block")
            << QByteArray("0123456\x80" "89abcdef") << replace << QString::fromUtf8("0123456\uFFFD89abcdef");
    QTest::newRow("lone continuation dropped") << QByteArray("0123456\x80" "89abcdef") << drop
                                               << "012345689abcdef";
}

void TestUtf8::decodeLenient()
{
    QFETCH(QByteArray, bytes);
    QFETCH(zorva::utf8::Invalid, invalid);
    QFETCH(QString, text);
    // QString equality treats null and empty alike, so the empty row accepts either.
    QCOMPARE(zorva::utf8::decodeLenient(bytes.constData(), bytes.size(), invalid), text);
}

void TestUtf8::firstFault_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("offset");

    // Step::Character together with offset -1 stands for input without a fault.
    QTest::newRow("empty") << QByteArray() << Step::Character << -1;
    QTest::newRow("all valid") << QByteArray("plain caf\xc3\xa9 \xf0\x9f\x98\x80 and more text")
                               << Step::Character << -1;
    QTest::newRow("first byte") << QByteArray("\xff" "abc") << Step::BadStart << 0;
    // Faults right at and right after the end of an eight-byte ASCII block.
    QTest::newRow("at offset 8") << QByteArray("01234567\x80") << Step::BadStart << 8;
    // The offset is that of the lead at 9, where the broken sequence begins, not of the
    // parenthesis at 10 that breaks it.
    QTest::newRow("at offset 9") << QByteArray("012345678\xc3(") << Step::BadContinuation << 9;
    QTest::newRow("inside the first block") << QByteArray("0123\xc0\x80" "6789abcdef")
                                            << Step::BadStart << 4;
    // Offsets count bytes, not characters: two for the first character and three for the second
    // put the surrogate at 5.
    QTest::newRow("after characters") << QByteArray("\xc3\xa9\xe2\x82\xac\xed\xa0\x80")
                                      << Step::BadContinuation << 5;
    QTest::newRow("cut at the end") << QByteArray("price \xe2\x82") << Step::Truncated << 6;
    // The walk must report the E2 at 2 and not go on to the FF at 4.
    QTest::newRow("the first of two faults") << QByteArray("ok\xe2(\xff") << Step::BadContinuation << 2;
}

void TestUtf8::firstFault()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Step, step);
    QFETCH(int, offset);
    const zorva::utf8::Fault fault = zorva::utf8::firstFault(bytes.constData(), bytes.size());
    QCOMPARE(fault.step, step);
    // QCOMPARE wants the same type on both sides, hence the widening of the int column.
    QCOMPARE(fault.offset, qint64(offset));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
