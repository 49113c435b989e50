// The free rooms window: one numbered row per lesson, the rooms column as wide as the longest
// list needs, the blue header, and a close that hands back to the timetable.

#include "windows/free_rooms_window.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace kk;

class FreeRoomsWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rooms column keeps its planned width of five pixels a character (at least 70) where
    // the font's letters fit in it, and grows just enough where they do not.
    void rowsAndWidths()
    {
        struct Case {
            QStringList perLesson;
            int plannedWidth;
        };
        const Case cases[] = {
            {{QString(30, QLatin1Char('x')), QStringLiteral("101")}, 160},
            {{QString(), QString(), QString()}, 70},
            {QStringList(7, QStringLiteral("101, 102, 103, 104")), 5 * 18 + 10},
            {{QStringLiteral("Спортзал, Актовый зал, Кабинет информатики №2, Мастерская")}, 5 * 57 + 10},
        };
        FreeRoomsWindow window;
        auto *table = window.findChild<QTableWidget *>();
        const QFontMetrics metrics(table->font());
        const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        for (const Case &c : cases) {
            window.setFreeRooms(c.perLesson);
            QCOMPARE(window.lessonRows(), int(c.perLesson.size()));
            int widest = 0;
            for (int row = 0; row < c.perLesson.size(); ++row) {
                QCOMPARE(window.lessonText(row), QString::number(row + 1));
                QCOMPARE(window.roomsText(row), c.perLesson[row]);
                widest = std::max(widest, metrics.horizontalAdvance(c.perLesson[row]));
            }
            const int width = window.roomsColumnWidth();
            QVERIFY2(width >= c.plannedWidth, qPrintable(QString::number(width)));
            QVERIFY2(widest + margins <= width, qPrintable(QStringLiteral("%1 px of text in %2").arg(widest).arg(width)));
            QVERIFY2(width <= std::max(c.plannedWidth, widest + margins + 2), qPrintable(QString::number(width)));
            QCOMPARE(window.width(), 35 + width + 53);
            QCOMPARE(window.height(), 245);
        }
    }

    // Made as small as its frame allows, the window keeps both columns inside it beside the
    // scroll bar, with the header and a lesson to read.
    void leastSizeKeepsTheColumnsInside()
    {
        for (const QStringList &perLesson : {QStringList{QStringLiteral("101")},
                                             QStringList(8, QStringLiteral("101, 102, 103, 104, 105, 201, 202, Спортзал"))}) {
            FreeRoomsWindow window;
            window.setFreeRooms(perLesson);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(1, 1);
            QCoreApplication::processEvents();
            QCOMPARE(window.size(), window.minimumSize());
            auto *table = window.findChild<QTableWidget *>();
            QVERIFY2(table->horizontalHeader()->length() <= table->viewport()->width(),
                     qPrintable(QStringLiteral("%1 px of columns in %2").arg(table->horizontalHeader()->length()).arg(table->viewport()->width())));
            QVERIFY(table->viewport()->height() >= table->rowHeight(0));
        }
    }

    void headerAndLessonColumnPainted()
    {
        FreeRoomsWindow window;
        window.setFreeRooms({QStringLiteral("101, 102"), QStringLiteral("Спортзал")});
        window.show();
        auto *table = window.findChild<QTableWidget *>();
        QVERIFY(table);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Урок"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Кабинеты"));
        QCOMPARE(table->columnWidth(0), 35);
        QHeaderView *header = table->horizontalHeader();
        const QImage image = header->grab().toImage();
        const int bottom = header->height() - 1;
        QCOMPARE(image.pixelColor(3, 3), QColor::fromRgba(0xFF0061B0));
        QCOMPARE(image.pixelColor(3, bottom), QColor(Qt::white));
        QCOMPARE(image.pixelColor(34, 3), QColor(Qt::white));  // right edge of the lesson header

        // The lesson number is drawn dark on a light fill.
        const QRect cell = table->visualRect(table->model()->index(0, 0));
        const QImage cells = table->viewport()->grab(cell).toImage();
        bool dark = false;
        for (int x = 0; x < cells.width() && !dark; ++x) {
            for (int y = 0; y < cells.height() && !dark; ++y)
                dark = cells.pixelColor(x, y).lightness() < 80;
        }
        QVERIFY(dark);
        QCOMPARE(cells.pixelColor(3, 3), QColor(Qt::white));
    }

    void closeHandsBack()
    {
        FreeRoomsWindow window;
        QSignalSpy closed(&window, &FreeRoomsWindow::closedByUser);
        window.show();
        window.close();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!window.isVisible());
        window.show();
        window.hide();
        QCOMPARE(closed.count(), 1);
    }
};

QTEST_MAIN(FreeRoomsWindowTest)
#include "test_free_rooms_window.moc"
