// The "HTML Format" record byte for byte: header offsets, the byte count of Cyrillic text, the
// zero byte, and the size beyond which the six-digit offset cannot hold.

#include "desktop/html_clipboard.h"

#include <gtest/gtest.h>

using namespace kk;

namespace {
QByteArray header(const char *endDigits)
{
    return QByteArray("Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:000081\r\nEndFragment:") + endDigits
        + "\r\n";
}
} // namespace

TEST(HtmlClipboardRecord, BuiltByteForByte)
{
    struct Case {
        const char *name;
        QByteArray fragment;
        QByteArray expected;
    };
    const QByteArray table = "<table><tr><td>1</td></tr></table>";  // 34 bytes
    const QByteArray cyrillic = QString::fromUtf8("<td>№ Начало</td>").toUtf8();  // № is 3 bytes, letters 2
    ASSERT_EQ(cyrillic.size(), 4 + 3 + 1 + 12 + 5);
    const Case cases[] = {
        {"empty fragment", "", header("000083") + "\r\n"},
        {"ascii table", table, header("000117") + table + "\r\n"},
        {"cyrillic counts bytes", cyrillic, header("000108") + cyrillic + "\r\n"},
    };
    for (const Case &c : cases) {
        const QByteArray record = htmlClipboardRecord(c.fragment);
        EXPECT_EQ(record, c.expected) << c.name;
        EXPECT_EQ(record.size(), 81 + c.fragment.size() + 2) << c.name;
        // The header's offsets point at the fragment and behind the closing line end.
        EXPECT_EQ(record.mid(81, c.fragment.size()), c.fragment) << c.name;
        EXPECT_EQ(record.mid(61, 20), "EndFragment:" + QByteArray::number(record.size()).rightJustified(6, '0') + "\r\n")
            << c.name;
    }
}

TEST(HtmlClipboardRecord, HeaderLinesAtTheirOffsets)
{
    const QByteArray record = htmlClipboardRecord("x");
    EXPECT_EQ(record.mid(0, 13), "Version:0.9\r\n");
    EXPECT_EQ(record.mid(13, 14), "StartHTML:-1\r\n");
    EXPECT_EQ(record.mid(27, 12), "EndHTML:-1\r\n");
    EXPECT_EQ(record.mid(39, 22), "StartFragment:000081\r\n");
    EXPECT_EQ(record.mid(61, 20), "EndFragment:000084\r\n");
}

TEST(HtmlClipboardRecord, PlaceholderLikeTextInTheFragmentStaysAsItIs)
{
    const QByteArray fragment = "000000 EndFragment:000000";
    const QByteArray record = htmlClipboardRecord(fragment);
    EXPECT_EQ(record, header("000108") + fragment + "\r\n");
}

TEST(HtmlClipboardRecord, SixDigitLimit)
{
    // The largest record that six digits can describe, and one byte more.
    const QByteArray largest(kHtmlFragmentMaxSize, 'a');
    const QByteArray record = htmlClipboardRecord(largest);
    ASSERT_EQ(record.size(), 999999);
    EXPECT_EQ(record.mid(61, 20), "EndFragment:999999\r\n");
    EXPECT_TRUE(htmlClipboardRecord(largest + 'a').isEmpty());
}

TEST(HtmlClipboardBlock, RecordOfTheUtf8TextPlusOneZeroByte)
{
    const QString html = QString::fromUtf8("<td>Окончание</td>");
    const QByteArray utf8 = html.toUtf8();
    const QByteArray block = htmlClipboardBlock(html);
    ASSERT_EQ(block.size(), 81 + utf8.size() + 3);
    EXPECT_EQ(block.left(block.size() - 1), htmlClipboardRecord(utf8));
    EXPECT_EQ(block.back(), '\0');
    // No byte order mark before the fragment.
    EXPECT_EQ(block.mid(81, 4), "<td>");
    EXPECT_TRUE(htmlClipboardBlock(QString(kHtmlFragmentMaxSize / 2 + 1, QChar(0x0416))).isEmpty());
}
