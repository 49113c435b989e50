// Puts an HTML table onto the system clipboard.
#include "windows/clipboard.h"

#include "desktop/html_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kk {

bool copyHtmlToClipboard(const QString &html, QString *error)
{
    const QByteArray block = htmlClipboardBlock(html);
    // Checked before the clipboard is touched, so a refused table leaves the user's earlier copy
    // in place.
    if (block.isEmpty()) {
        if (error)
            *error = QStringLiteral("Таблица слишком велика для буфера обмена");
        return false;
    }
    // Both formats go into one object because each setMimeData call replaces the whole content;
    // the clipboard then owns it, so it is not deleted here.
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kHtmlRecordMimeType), block);
    data->setData(QStringLiteral("text/html"), html.toUtf8());
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

} // namespace kk
