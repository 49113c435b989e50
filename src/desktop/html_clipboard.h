#pragma once
// The "HTML Format" clipboard record that word processors read a pasted table from: a fixed
// 81-byte header, the UTF-8 fragment and a line end, built byte for byte.

#include <QByteArray>
#include <QString>

namespace kk {

// The header is 81 bytes, so a fragment starts there; the end offset has six digits, so the
// whole record must stay below 1,000,000 bytes.
inline constexpr int kHtmlRecordHeaderSize = 81;
inline constexpr int kHtmlRecordMaxSize = 999999;
inline constexpr int kHtmlFragmentMaxSize = kHtmlRecordMaxSize - kHtmlRecordHeaderSize - 2;

// The record around `fragment` (UTF-8 bytes): header, fragment, CR LF, with no zero byte.
// A fragment over kHtmlFragmentMaxSize bytes gives an empty array: its end offset would need a
// seventh digit, which would move the fragment away from the offset the header names.
QByteArray htmlClipboardRecord(const QByteArray &fragment);

// What goes onto the clipboard for an HTML text: the record of its UTF-8 bytes and one zero
// byte. Empty when the text is too large for a record.
QByteArray htmlClipboardBlock(const QString &html);

} // namespace kk
