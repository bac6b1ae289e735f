#pragma once

#include <QString>

namespace zorva {

// A control's text without its mnemonic marks, as Qt reads such a text out
// to assistive technology: "&&" is an ampersand, a single '&' marks the next
// letter and goes.
inline QString withoutMnemonic(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (++i == text.size())
                break;
        }
        out += text.at(i);
    }
    return out;
}

} // namespace zorva
