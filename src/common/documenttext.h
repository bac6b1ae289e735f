#pragma once

// The text of an editor's document as the user typed it, for every window
// that writes it out (the notebook's files, the mail window's messages).
// Header-only and for the widget libraries alone, which link Qt GUI:
// zorva_common itself stays on Qt Core.

#include <QString>
#include <QTextDocument>

namespace zorva {

// toPlainText() would turn every no-break space into a space and every
// line separator (U+2028) into a line end, rewriting characters the user
// never touched; the raw text keeps them, and only the block separators
// (U+2029), which are the editor's lines, become line ends.
inline QString documentText(const QTextDocument &document)
{
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace zorva
