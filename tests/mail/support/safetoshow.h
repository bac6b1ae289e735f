#pragma once

// Whether text from outside may be shown in a line of the window as it is:
// the complement of what the product's cleaning (cleanedText() in
// mailchars.h) takes out. So no C0 control (tab, CR and LF among them), no
// DEL, no C1 control (NEL, U+0085, among them), neither line nor paragraph
// separator (U+2028, U+2029), and no bidirectional embedding, override or
// isolate (U+202A..U+202E, U+2066..U+2069). Written apart from the
// cleaning, so a fault there shows here.

#include <QString>

namespace zorva::mailtest {

// Where the first character that must not be shown stands, or -1.
inline int firstUnsafe(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        const bool control = u < 0x20 || (u >= 0x7f && u <= 0x9f);
        const bool separator = u == 0x2028 || u == 0x2029;
        const bool bidi = (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
        if (control || separator || bidi)
            return i;
    }
    return -1;
}

inline bool safeToShow(const QString &text)
{
    return firstUnsafe(text) < 0;
}

} // namespace zorva::mailtest
