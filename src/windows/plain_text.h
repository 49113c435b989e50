#pragma once
// Text from a file or the network in a tool tip, shown as the text it is.

#include <QString>

namespace kk {

// A tool tip that shows `text` as written. Qt renders a tool tip that looks like markup as markup
// (a heading, a colour, an image read from a local path), so such a one is escaped, its line
// breaks kept; any other is left as it is.
QString plainToolTip(const QString &text);

} // namespace kk
