// Escaping a tool tip that Qt would read as markup.
#include "windows/plain_text.h"

#include <QTextDocument>

namespace kk {

QString plainToolTip(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

} // namespace kk
