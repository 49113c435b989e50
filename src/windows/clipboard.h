#pragma once
// Puts an HTML table onto the system clipboard so that office programs and browsers paste it
// with its grid lines.

#include <QString>

namespace kk {

// The clipboard target under which the "HTML Format" record is offered.
inline constexpr char kHtmlRecordMimeType[] = "application/x-qt-windows-mime;value=\"HTML Format\"";

// Replaces the clipboard's content with `html`: the "HTML Format" record (with its zero byte)
// and the bare UTF-8 fragment under text/html; nothing else. Returns false, leaving the
// clipboard untouched and setting `error` to a sentence for the user, when the text is too
// large for the record.
bool copyHtmlToClipboard(const QString &html, QString *error = nullptr);

} // namespace kk
