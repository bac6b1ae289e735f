/*
 * Picks one named parameter out of a header field value in a single pass over its
 * semicolon-separated items. A plain match returns at once, while extended and numbered forms are
 * decoded and set aside, because a plain one may still follow. Only when the field is used up does
 * the extended value, or else the joined sections, become the result.
 */
#include "mail/codecs/rfc2231.h"

#include "mail/codecs/mailchars.h"

#include <map>

namespace zorva::mail {

namespace {

// Section 4: "%XX" back to its byte; a "%" without two hex digits after it
// stays as it stands.
QByteArray percentDecoded(const QByteArray &s)
{
    QByteArray out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the data: "%41" gives "A", but "%4" at the end is copied
        // unchanged.
        if (s.at(i) == '%' && i + 2 < s.size() && hexValue(s.at(i + 1)) >= 0 && hexValue(s.at(i + 2)) >= 0) {
            out += char(hexValue(s.at(i + 1)) * 16 + hexValue(s.at(i + 2)));
            i += 2;
        } else {
            out += s.at(i);
        }
    }
    return out;
}

// An extended value's leading "charset'language'" goes.
QByteArray withoutCharsetPrefix(const QByteArray &s)
{
    // Without two apostrophes there is no prefix to remove and the value is returned whole.
    const int first = s.indexOf('\'');
    const int second = first < 0 ? -1 : s.indexOf('\'', first + 1);
    return second < 0 ? s : s.mid(second + 1);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

QByteArray parameterValue(const QByteArray &field, const QByteArray &name)
{
    int i = field.indexOf(';');
    if (i < 0)
        return {};
    const char *v = field.constData();
    const int n = field.size();
    QByteArray extended;                // name*
    std::map<int, QByteArray> sections; // name*N and name*N*, decoded
    // At the top of each pass i stands on a ';', which every path through the loop must restore
    // unless the data has ended.
    while (i < n) {
        ++i; // past the ';'
        while (i < n && isSpace(v[i]))
            ++i;
        const int attrBegin = i;
        while (i < n && v[i] != '=' && v[i] != ';')
            ++i;
        // An item without "=" is skipped; i already stands on the next ';' or at the end.
        if (i >= n || v[i] == ';')
            continue;
        const QByteArray attribute = QByteArray(v + attrBegin, i - attrBegin).trimmed().toLower();
        ++i; // past the '='
        while (i < n && isSpace(v[i]))
            ++i;
        QByteArray value("");
        if (i < n && v[i] == '"') {
            ++i;
            // A ';' inside the quotes is part of the value, and a missing closing quote lets the
            // value run to the end of the field.
            while (i < n && v[i] != '"') {
                if (v[i] == '\\' && i + 1 < n)
                    ++i;
                if (v[i] != '\r' && v[i] != '\n')
                    value += v[i];
                ++i;
            }
            if (i < n)
                ++i;
        } else {
            const int valueBegin = i;
            while (i < n && v[i] != ';' && !isSpace(v[i]))
                ++i;
            value = QByteArray(v + valueBegin, i - valueBegin);
        }
        // An empty value must not come back null, since null tells the caller that the parameter
        // is absent.
        if (attribute == name)
            return value.isNull() ? QByteArray("") : value;
        if (attribute.size() > name.size() && attribute.startsWith(name) && attribute.at(name.size()) == '*') {
            QByteArray rest = attribute.mid(name.size() + 1);
            if (rest.isEmpty()) {
                if (extended.isNull())
                    extended = percentDecoded(withoutCharsetPrefix(value));
            } else {
                // For the name "filename", the attribute "filename*1*" leaves "1*" here: section
                // 1, percent-encoded.
                const bool encoded = rest.endsWith('*');
                if (encoded)
                    rest.chop(1);
                bool ok = false;
                // Four characters at most keep the number small; a repeated number is ignored
                // below, so the first section with it stays.
                const int number = rest.size() <= 4 ? rest.toInt(&ok) : -1;
                if (ok && number >= 0 && !sections.count(number)) {
                    // Only section 0 carries the prefix; apostrophes in later sections are data.
                    if (number == 0 && encoded)
                        value = withoutCharsetPrefix(value);
                    sections[number] = encoded ? percentDecoded(value) : value;
                }
            }
        }
        while (i < n && v[i] != ';')
            ++i;
    }
    if (!extended.isNull())
        return extended;
    if (sections.count(0) == 0)
        return {};
    QByteArray joined("");
    // Sections 0, 1 and 3 give 0 and 1 joined, as the gap at 2 ends the loop.
    for (int k = 0; sections.count(k); ++k)
        joined += sections[k];
    return joined;
}

} // namespace zorva::mail
