/*
 * Finds where a parenthesised comment ends and turns outside text into one displayable line; each
 * function walks its text once and keeps no state.
 */
#include "mail/codecs/mailchars.h"

namespace zorva::mail {

int commentEnd(const QString &text, int open)
{
    int depth = 0;
    for (int i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The character after a backslash is skipped, so in "(a\)b)" opened at 0 only the last ")"
        // closes the comment and the result is 6.
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return i + 1;
    }
    return -1;
}

QString cleanedText(const QString &text, int maxLength)
{
    // The limit counts input characters, before any are dropped and without the dots.
    const bool cut = maxLength >= 0 && text.size() > maxLength;
    int end = cut ? maxLength : text.size();
    // A cut between the two halves of a surrogate pair keeps neither.
    if (cut && end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    QString out;
    out.reserve(end + 3);
    for (int i = 0; i < end; ++i) {
        const ushort u = text.at(i).unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            out += QLatin1Char(' ');
        else if ((u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069))
            continue;
        else
            out += text.at(i);
    }
    if (cut)
        out += QLatin1String("...");
    return out;
}

} // namespace zorva::mail
