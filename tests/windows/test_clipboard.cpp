// The HTML clipboard writer offers exactly the record and the bare fragment, and leaves the
// clipboard alone when the text is too large for the record.

#include "desktop/html_clipboard.h"
#include "windows/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

using namespace kk;

// Each slot copies through copyHtmlToClipboard and then judges the result by reading the
// application's clipboard back, not by the return value alone. The clipboard is shared by the
// slots, so each one first puts content of its own there and does not depend on what the other
// left.
class ClipboardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordAndFragment()
    {
        const QString html = QStringLiteral("<table><tr><td>Математика</td></tr></table>");
        QString error;
        QVERIFY(copyHtmlToClipboard(html, &error));
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->data(QString::fromLatin1(kHtmlRecordMimeType)), htmlClipboardBlock(html));
        QCOMPARE(data->data(QStringLiteral("text/html")), html.toUtf8());
        // Both lists are sorted because the order of the formats does not matter here; comparing
        // them whole also fails on an extra format.
        QStringList formats = data->formats();
        formats.sort();
        QStringList expected{QString::fromLatin1(kHtmlRecordMimeType), QStringLiteral("text/html")};
        expected.sort();
        QCOMPARE(formats, expected);
        QVERIFY(!data->hasText());
    }

    void tooLargeLeavesTheClipboard()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QString error;
        // One character over the limit; 'a' takes one byte in UTF-8, so characters and bytes
        // agree.
        QVERIFY(!copyHtmlToClipboard(QString(kHtmlFragmentMaxSize + 1, QLatin1Char('a')), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }
};

QTEST_MAIN(ClipboardTest)
#include "test_clipboard.moc"
