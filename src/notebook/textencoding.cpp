#include "notebook/textencoding.h"

#include "common/utf8.h"

#include <QCoreApplication>
#include <QTextCodec>

namespace zorva::notebook {

namespace {

// IANA MIB of UTF-8. Qt's own UTF-8 converter counts every ill-formed input
// and unpaired surrogate, so its converter state can be trusted on its own;
// other converters (ICU's above all) may substitute or map "best fit"
// without saying so, and are checked by converting back.
constexpr int utf8Mib = 106;

bool isUtf8(const QTextCodec *codec)
{
    return codec->mibEnum() == utf8Mib;
}

QString hexByte(uchar byte)
{
    const QString digits = QString::number(byte, 16).rightJustified(2, QLatin1Char('0'));
    return QStringLiteral("0x") + digits.toUpper();
}

QString codePointName(uint ucs4)
{
    QString name = QStringLiteral("U+")
            + QString::number(ucs4, 16).rightJustified(4, QLatin1Char('0')).toUpper();
    // Show the character itself where it has a visible shape; a control or
    // an unpaired surrogate would only confuse the message.
    if (QChar::isPrint(ucs4) && !QChar::isSpace(ucs4) && !QChar::isSurrogate(ucs4))
        name += QStringLiteral(" (") + QString::fromUcs4(&ucs4, 1) + QLatin1Char(')');
    return name;
}

QString codecName(const QTextCodec *codec)
{
    return QString::fromLatin1(codec->name());
}

// --- decoding ---------------------------------------------------------

struct ByteFault
{
    enum Kind { None, BadStart, BadContinuation, Truncated, Unknown };
    Kind kind = None;
    int offset = -1;
};

// First ill-formed sequence; the offset is that of the byte that starts it.
ByteFault firstUtf8Fault(const QByteArray &bytes)
{
    const utf8::Fault fault = utf8::firstFault(bytes.constData(), bytes.size());
    switch (fault.step) {
    case utf8::Step::Character:
        return {};
    case utf8::Step::BadStart:
        return {ByteFault::BadStart, int(fault.offset)};
    case utf8::Step::BadContinuation:
        return {ByteFault::BadContinuation, int(fault.offset)};
    case utf8::Step::Truncated:
        return {ByteFault::Truncated, int(fault.offset)};
    }
    return {ByteFault::Unknown, int(fault.offset)};
}

// For converters other than UTF-8: the first byte that does not survive
// decoding and encoding again is where the decoder went wrong.
ByteFault firstRoundTripFault(const QByteArray &bytes, QTextCodec *codec)
{
    QTextCodec::ConverterState in(QTextCodec::IgnoreHeader);
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &in);
    QTextCodec::ConverterState out(QTextCodec::IgnoreHeader);
    const QByteArray back = codec->fromUnicode(text.constData(), text.size(), &out);
    const int common = qMin(back.size(), bytes.size());
    for (int i = 0; i < common; ++i) {
        if (back.at(i) != bytes.at(i))
            return {ByteFault::Unknown, i};
    }
    if (in.remainingChars > 0)
        return {ByteFault::Truncated, bytes.size() - in.remainingChars};
    if (back.size() < bytes.size())
        return {ByteFault::Truncated, back.size()};
    return {ByteFault::Unknown, -1};
}

// Line and column (both from 1) of a byte offset; the column counts
// characters. The bytes before `offset` are known to decode cleanly.
QString bytePosition(const QByteArray &bytes, int offset, QTextCodec *codec)
{
    qint64 line = 1;
    int lineStart = 0;
    for (int i = 0; i < offset; ++i) {
        const char c = bytes.at(i);
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < offset && bytes.at(i + 1) == '\n')
                ++i;
            ++line;
            lineStart = i + 1;
        }
    }
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString head = codec->toUnicode(bytes.constData() + lineStart, offset - lineStart, &state);
    const qint64 column = head.toUcs4().size() + 1;
    return QCoreApplication::translate("TextEncoding", "offset %1 (line %2, column %3)").arg(offset).arg(line).arg(column);
}

[[noreturn]] void throwDecodeFailure(const QByteArray &bytes, QTextCodec *codec)
{
    const ByteFault fault = isUtf8(codec) ? firstUtf8Fault(bytes) : firstRoundTripFault(bytes, codec);
    const QString encoding = codecName(codec);
    if (fault.offset < 0) {
        throw UserError(
                QCoreApplication::translate("TextEncoding", "the content is not valid in the %1 encoding").arg(encoding));
    }
    QString reason;
    switch (fault.kind) {
    case ByteFault::BadStart:
        reason = QCoreApplication::translate("TextEncoding", "it cannot begin a character");
        break;
    case ByteFault::BadContinuation:
        reason = QCoreApplication::translate("TextEncoding", "the bytes after it do not complete a character");
        break;
    case ByteFault::Truncated:
        reason = QCoreApplication::translate("TextEncoding", "the file ends inside the character it begins");
        break;
    default:
        reason = QCoreApplication::translate("TextEncoding", "the encoding does not define it");
        break;
    }
    // One text with every piece as an argument, so that a translation may
    // put them in its own order; the pieces are filled in one pass, so a
    // '%' in one of them is never taken for a place of another.
    throw UserError(QCoreApplication::translate("TextEncoding", "byte %1 at %2 is not valid in the %3 encoding: %4")
                            .arg(hexByte(uchar(bytes.at(fault.offset))),
                                 bytePosition(bytes, fault.offset, codec), encoding, reason));
}

void normalizeLineEnds(QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// --- encoding ---------------------------------------------------------

bool isCodePointEncodable(uint ucs4, QTextCodec *codec)
{
    const QString one = QString::fromUcs4(&ucs4, 1);
    QTextCodec::ConverterState out(QTextCodec::IgnoreHeader);
    const QByteArray bytes = codec->fromUnicode(one.constData(), one.size(), &out);
    if (out.invalidChars > 0 || out.remainingChars > 0)
        return false;
    QTextCodec::ConverterState in(QTextCodec::IgnoreHeader);
    return codec->toUnicode(bytes.constData(), bytes.size(), &in) == one;
}

// Index (in UTF-16 units) of the first character `codec` cannot represent,
// or -1. Only called once a failure is known, so it may take its time.
int firstUnencodable(const QString &text, QTextCodec *codec)
{
    const int n = text.size();
    if (isUtf8(codec)) {
        // UTF-8 represents every code point; only unpaired surrogates fail.
        for (int i = 0; i < n; ++i) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                return i;
        }
        return -1;
    }
    QTextCodec::ConverterState out(QTextCodec::IgnoreHeader);
    const QByteArray bytes = codec->fromUnicode(text.constData(), n, &out);
    QTextCodec::ConverterState in(QTextCodec::IgnoreHeader);
    const QString back = codec->toUnicode(bytes.constData(), bytes.size(), &in);
    const int common = qMin(n, back.size());
    int candidate = -1;
    for (int i = 0; i < common; ++i) {
        if (back.at(i) != text.at(i)) {
            candidate = i;
            break;
        }
    }
    if (candidate < 0 && back.size() != n)
        candidate = common;
    if (candidate > 0 && candidate < n && text.at(candidate).isLowSurrogate()
        && text.at(candidate - 1).isHighSurrogate())
        --candidate;
    if (candidate >= 0 && candidate < n)
        return candidate;
    // The converter complained without changing the text it gives back:
    // look at each character alone.
    for (int i = 0; i < n; ++i) {
        uint ucs4 = text.at(i).unicode();
        const int start = i;
        if (text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ucs4 = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!isCodePointEncodable(ucs4, codec))
            return start;
    }
    return -1;
}

[[noreturn]] void throwEncodeFailure(const QString &text, QTextCodec *codec)
{
    const QString encoding = codecName(codec);
    const int index = firstUnencodable(text, codec);
    if (index < 0) {
        throw UserError(
                QCoreApplication::translate("TextEncoding", "the text cannot be represented in the %1 encoding").arg(encoding));
    }
    uint ucs4 = text.at(index).unicode();
    if (text.at(index).isHighSurrogate() && index + 1 < text.size()
        && text.at(index + 1).isLowSurrogate())
        ucs4 = QChar::surrogateToUcs4(text.at(index), text.at(index + 1));
    const int lineStart = text.lastIndexOf(QLatin1Char('\n'), index - 1) + 1;
    const qint64 line = text.leftRef(index).count(QLatin1Char('\n')) + 1;
    const qint64 column = text.mid(lineStart, index - lineStart).toUcs4().size() + 1;
    // Filled in one pass: the character shown may itself be a '%'.
    throw UserError(QCoreApplication::translate("TextEncoding", "the character %1 at line %2, column %3 cannot be "
                                                "represented in the %4 encoding")
                            .arg(codePointName(ucs4), QString::number(line), QString::number(column),
                                 encoding));
}

// `shown` is the text as the editor holds it, with LF line ends, so that a
// failure names the line and column the user sees.
QByteArray encodeChecked(const QString &text, const QString &shown, QTextCodec *codec)
{
    QTextCodec::ConverterState out(QTextCodec::IgnoreHeader);
    QByteArray bytes = codec->fromUnicode(text.constData(), text.size(), &out);
    bool faithful = out.invalidChars == 0 && out.remainingChars == 0;
    if (faithful && !isUtf8(codec)) {
        QTextCodec::ConverterState in(QTextCodec::IgnoreHeader);
        const QString back = codec->toUnicode(bytes.constData(), bytes.size(), &in);
        faithful = in.remainingChars == 0 && back == text;
    }
    if (!faithful)
        throwEncodeFailure(shown, codec);
    return bytes;
}

} // namespace

QString decodeText(const QByteArray &bytes, QTextCodec *codec)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    bool valid = state.invalidChars == 0 && state.remainingChars == 0;
    if (valid && !isUtf8(codec)) {
        QTextCodec::ConverterState out(QTextCodec::IgnoreHeader);
        valid = codec->fromUnicode(text.constData(), text.size(), &out) == bytes;
    }
    if (!valid)
        throwDecodeFailure(bytes, codec);
    normalizeLineEnds(text);
    return text;
}

QByteArray encodeText(const QString &text, QTextCodec *codec)
{
    return encodeChecked(text, text, codec);
}

} // namespace zorva::notebook
