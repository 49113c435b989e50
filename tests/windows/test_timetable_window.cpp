// The timetable window offscreen, driven through its own controls and the timetable day, with a
// content server on loopback:
// the loaded grid and its geometry, the teacher filter, the column width, the date picker, the
// menu, the empty state, free rooms and the copy; days of 2, 20 and 200 classes on the screen.

#include "core/clock.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text_file.h"
#include "desktop/html_clipboard.h"
#include "server/content_access.h"
#include "support/fake_content_server.h"
#include "support/timetable_days.h"
#include "timetable/free_rooms.h"
#include "timetable/timetable.h"
#include "timetable/timetable_copy.h"
#include "timetable/timetable_day.h"
#include "windows/clipboard.h"
#include "windows/empty_state_panel.h"
#include "windows/free_rooms_window.h"
#include "windows/program.h"
#include "windows/timetable_grid.h"
#include "windows/timetable_window.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <map>
#include <tuple>

using namespace kk;

namespace {

const QDate kToday(2026, 12, 15);
const QString kTodayFile = QStringLiteral("/raspisanie/15.12.2026.ini2");
const QString kTomorrowFile = QStringLiteral("/raspisanie/16.12.2026.ini2");
const QString kRoomListPath = QStringLiteral("/raspisanie/kab.ini");

// Three classes, two lessons; Орлов teaches alone in one cell and second in another; Орлова is
// a different teacher whose name starts with his.
const QString kDay3x2 = QStringLiteral(
    "rasp||x||2||3||5А$5Б$6А$||"
    "Математика$12$Орлов$Русский$14$Петрова А.А., Орлов$Химия$21$Орлова$|"
    "Физкультура$Спортзал$Иванов$ $ $ $История$201/305$Орлова$|");


} // namespace

class TimetableWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<kk::testing::FakeContentServer> m_server;
    kk::testing::FakeContentServer &m_content() { return *m_server; }
    std::unique_ptr<ContentAccess> m_access;
    std::unique_ptr<TimetableDay> m_day;
    ManualClock m_clock{QDateTime(kToday, QTime(10, 0))};
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<FreeRoomsWindow> m_freeRooms;
    std::unique_ptr<TimetableWindow> m_window;

    TimetableGrid *grid() const { return m_window->findChild<TimetableGrid *>(); }
    QComboBox *teachers() const { return m_window->findChild<QComboBox *>(QStringLiteral("teacherList")); }
    QDateEdit *dateEdit() const { return m_window->findChild<QDateEdit *>(QStringLiteral("dateEdit")); }
    QWidget *child(const char *name) const { return m_window->findChild<QWidget *>(QString::fromLatin1(name)); }
    EmptyStatePanel *emptyState() const { return m_window->findChild<EmptyStatePanel *>(); }
    QLabel *emptyText() const { return m_window->findChild<QLabel *>(QStringLiteral("emptyText")); }
    // The window a grid of `gridWidth` needs: never narrower than its top bar, whose last plate
    // keeps the same margin on the right as the first on the left.
    int windowWidth(int gridWidth) const
    {
        const QWidget *tools = child("toolsPlate");
        const int topBar = tools->mapTo(m_window.get(), QPoint(tools->width(), 0)).x() + child("datePlate")->x();
        return std::max(gridWidth, topBar);
    }
    // The window the day shown wants where the screen has room: its grid at the least column
    // width, never narrower than the top bar.
    QSize fittedSize() const
    {
        const QSize grid = this->grid()->minimumSizeHint();
        return QSize(windowWidth(grid.width()), child("gridArea")->y() + grid.height()).expandedTo(m_window->minimumSize());
    }
    // As large as the day wants, where the screen has room; a scroll bar takes its room too.
    QSize wantedWithScrollBars() const
    {
        const QSize screen = mostOnScreen();
        const QWidget *area = child("gridArea");
        const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
        QSize wanted = fittedSize();
        if (wanted.width() > screen.width())
            wanted.rheight() += bar;
        if (wanted.height() > screen.height())
            wanted.rwidth() += bar;
        return wanted;
    }
    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // The most a window's inside may take of the screen's free area: a desktop's title bar and
    // borders, and a panel or the status strip along an edge, stay outside it.
    static QSize mostOnScreen() { return screenArea().size() - QSize(8, 34 + 40); }
    // In each direction the window is as large as it wants where that fits the screen, and else
    // takes most of the screen without passing it.
    void verifyWantedOrScreen(const QSize &wanted) const
    {
        const QSize most = mostOnScreen();
        const QSize size = m_window->size();
        const QString what = QStringLiteral("%1x%2 for %3x%4 on %5x%6")
                                 .arg(size.width()).arg(size.height()).arg(wanted.width()).arg(wanted.height())
                                 .arg(most.width()).arg(most.height());
        for (const auto &[got, want, room] : {std::tuple{size.width(), wanted.width(), most.width()},
                                             std::tuple{size.height(), wanted.height(), most.height()}}) {
            if (want <= room)
                QVERIFY2(got == want, qPrintable(what));
            else
                QVERIFY2(got <= room && got >= room * 9 / 10, qPrintable(what));
        }
    }
    // Every class column as wide as the first, and together as wide as the grid (up to the few
    // pixels that do not share evenly).
    void verifyColumnsShareTheWidth() const
    {
        TimetableGrid *g = grid();
        const int classes = g->day().classCount;
        const int width = g->cellRect(0, 1).width();
        for (int column = 2; column <= classes; ++column)
            QCOMPARE(g->cellRect(1, column).width(), width);
        QVERIFY(width >= g->columnWidth());
        const int slack = g->width() - (g->cellRect(0, classes).right() + 1 + GridGeometry::kMargin);
        QVERIFY2(slack >= 0 && slack < std::max(classes, 1), qPrintable(QString::number(slack)));
    }

    // The answer comes from the content thread: the test goes on once it is shown.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(!m_day->isBusy(), 10000); }

    void clickCell(int row, int column)
    {
        QTest::mouseClick(grid(), Qt::LeftButton, {}, grid()->cellRect(row, column).center());
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<kk::testing::FakeContentServer>();
        m_server->set(kTodayFile, kDay3x2);
        m_store = std::make_unique<SettingsStore>();
        m_store->useMemory();
        m_settings = std::make_unique<Settings>(*m_store);
        m_settings->load(kToday);
        m_freeRooms = std::make_unique<FreeRoomsWindow>();
        m_access = std::make_unique<ContentAccess>();
        m_access->setHost(QStringLiteral("127.0.0.1"));
        m_access->setCredentials(QString::number(m_server->port()), QStringLiteral("u"), QStringLiteral("p"));
        m_day = std::make_unique<TimetableDay>(*m_access, *m_settings);
        m_window = std::make_unique<TimetableWindow>();
        m_window->follow(*m_day);
        m_window->setClock(&m_clock);
        m_window->setSettings(m_settings.get());
        m_window->setFreeRoomsWindow(m_freeRooms.get());
        Program::feedFreeRooms(*m_day, *m_window, *m_freeRooms);
    }

    void cleanup()
    {
        m_window.reset();
        m_day.reset();
        m_access.reset();
        m_server.reset();
        m_freeRooms.reset();
        m_settings.reset();
        m_store.reset();
    }

    void dayOfThreeClassesAndTwoLessons()
    {
        m_window->showTimetable();
        settle();
        QCOMPARE(m_content().fetched(), QStringList{kTodayFile});
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Расписание уроков"));
        QCOMPARE(m_window->panel(), TimetableWindow::Panel::Grid);
        QCOMPARE(m_window->size(), fittedSize());
        const QRect screen = screenArea();
        const QRect outside = m_window->frameGeometry();
        QVERIFY(screen.contains(outside));
        QVERIFY(qAbs((outside.left() - screen.left()) - (screen.right() - outside.right())) <= 1);
        QVERIFY(qAbs((outside.top() - screen.top()) - (screen.bottom() - outside.bottom())) <= 1);

        // Cells and their kinds: the columns share the window's width; neighbours share a border.
        TimetableGrid *g = grid();
        QCOMPARE(g->width(), m_window->width());
        verifyColumnsShareTheWidth();
        const int heading = g->cellRect(0, 0).height();
        const int lesson = g->cellRect(1, 0).height();
        QVERIFY(heading >= 18 && lesson >= 36);
        QCOMPARE(g->cellRect(0, 0), QRect(5, 5, 25, heading));
        QCOMPARE(g->cellRect(0, 1).topLeft(), QPoint(29, 5));
        QCOMPARE(g->cellRect(2, 0), QRect(5, 5 + heading - 1 + lesson - 1, 25, lesson));
        QCOMPARE(g->cellRect(2, 3).topLeft(), QPoint(g->cellRect(2, 2).right(), g->cellRect(1, 3).bottom()));
        QVERIFY(g->cellShown(2, 3));
        QVERIFY(!g->cellShown(3, 1));
        QVERIFY(!g->cellShown(1, 4));
        QCOMPARE(g->cellFill(0, 0), QColor::fromRgba(0xFF0061B0));
        QCOMPARE(g->cellBorder(0, 2), QColor::fromRgba(0xFF9E9E9E));
        QCOMPARE(g->subjectColour(0, 2), QColor(Qt::white));
        QCOMPARE(g->cellFill(1, 0), QColor(Qt::white));
        QCOMPARE(g->cellBorder(1, 0), QColor::fromRgba(0xFF0061B0));
        QCOMPARE(g->cellFill(2, 2), QColor(Qt::white));
        QCOMPARE(g->subjectColour(2, 2), QColor(Qt::black));
        QCOMPARE(g->roomColour(2, 2), QColor::fromRgba(0xFF4B4B4B));
        QCOMPARE(m_window->day().cell(2, 3).room, QStringLiteral("201/305"));
        QCOMPARE(g->cellAt(g->cellRect(1, 2).center()), QPoint(2, 1));
        QCOMPARE(g->cellAt(g->cellRect(1, 2).topLeft()), QPoint(2, 1));  // a shared border is the later cell's
        QCOMPARE(g->cellAt(QPoint(2, 2)), QPoint(-1, -1));

        // The top bar's plates in one row, left to right, each whole inside the window, the grid
        // right under the bar.
        QWidget *bar = child("topBar");
        QCOMPARE(bar->pos(), QPoint(0, 0));
        QCOMPARE(child("gridArea")->y(), bar->height());
        QRect before;
        for (const char *name : {"datePlate", "teacherPlate", "toolsPlate"}) {
            QWidget *plate = child(name);
            const QRect at(plate->mapTo(m_window.get(), QPoint(0, 0)), plate->size());
            QVERIFY2(m_window->rect().contains(at) && bar->geometry().contains(at), name);
            QVERIFY2(before.isNull() || (at.left() > before.right() && at.top() == before.top()), name);
            before = at;
        }
        QVERIFY(dateEdit()->width() >= dateEdit()->sizeHint().width());
        QCOMPARE(teachers()->maxVisibleItems(), 12);

        QStringList items;
        for (int i = 0; i < teachers()->count(); ++i)
            items.append(teachers()->itemText(i));
        QCOMPARE(items, QStringList({"(не выбран)", "Иванов", "Орлов", "Орлова", "Петрова А.А."}));
    }

    void gridGrowthIsRemembered()
    {
        QString wide = QStringLiteral("rasp||x||8||20||");
        m_content().set(kTodayFile, wide);
        m_window->showTimetable();
        settle();
        QCOMPARE(m_window->day().classCount, 20);
        QCOMPARE(m_settings->values().gridClasses, 20);
        QCOMPARE(m_settings->values().gridLessons, 8);
        // A smaller day never shrinks what is remembered.
        m_content().set(kTodayFile, kDay3x2);
        m_window->showTimetable();
        settle();
        QCOMPARE(m_settings->values().gridClasses, 20);
        QCOMPARE(m_settings->values().gridLessons, 8);
        QVERIFY(!grid()->cellShown(3, 1));
    }

    void teacherHighlightAndFilter()
    {
        m_window->showTimetable();
        settle();
        TimetableGrid *g = grid();
        const QColor green = QColor::fromRgba(0xFF008000);
        teachers()->setCurrentText(QStringLiteral("Орлов"));
        // First teacher of (1,1), second of (1,2); Орлова's cells stay white.
        QCOMPARE(g->cellFill(1, 1), green);
        QCOMPARE(g->cellFill(1, 2), green);
        QCOMPARE(g->subjectColour(1, 2), QColor(Qt::white));
        QCOMPARE(g->roomColour(1, 2), QColor(Qt::white));
        QCOMPARE(g->cellFill(1, 3), QColor(Qt::white));
        QCOMPARE(g->cellFill(2, 3), QColor(Qt::white));
        QCOMPARE(g->cellFill(2, 2), QColor(Qt::white));  // free period

        teachers()->setCurrentText(QStringLiteral("Орлова"));
        QCOMPARE(g->cellFill(1, 1), QColor(Qt::white));
        QCOMPARE(g->cellFill(1, 3), green);
        QCOMPARE(g->cellFill(2, 3), green);

        teachers()->setCurrentIndex(0);
        QCOMPARE(g->cellFill(1, 3), QColor(Qt::white));
        QCOMPARE(g->roomColour(1, 3), QColor::fromRgba(0xFF4B4B4B));

        // A click on a lesson clears the highlight and the choice; a heading click does nothing.
        teachers()->setCurrentText(QStringLiteral("Иванов"));
        QCOMPARE(g->cellFill(2, 1), green);
        clickCell(0, 1);
        QCOMPARE(g->cellFill(2, 1), green);
        clickCell(1, 3);
        QCOMPARE(g->cellFill(2, 1), QColor(Qt::white));
        QCOMPARE(teachers()->currentIndex(), 0);

        // A reload clears it too.
        teachers()->setCurrentText(QStringLiteral("Иванов"));
        m_window->showTimetable();
        settle();
        QCOMPARE(g->cellFill(2, 1), QColor(Qt::white));
        QCOMPARE(teachers()->currentIndex(), 0);
    }

    void paintedAsDescribed()
    {
        m_window->showTimetable();
        settle();
        teachers()->setCurrentText(QStringLiteral("Иванов"));
        // The scroll area shows or hides its bars on its next turn of the event loop.
        QCoreApplication::processEvents();
        const QImage image = grid()->grab().toImage();
        QCOMPARE(image.size(), qobject_cast<QScrollArea *>(child("gridArea"))->viewport()->size());
        const auto inside = [&](int row, int column) {
            return image.pixelColor(grid()->cellRect(row, column).topLeft() + QPoint(2, 2));
        };
        const auto corner = [&](int row, int column) { return image.pixelColor(grid()->cellRect(row, column).topLeft()); };
        QCOMPARE(inside(0, 0), QColor::fromRgba(0xFF0061B0));
        QCOMPARE(inside(0, 3), QColor::fromRgba(0xFF0061B0));
        QCOMPARE(corner(0, 3), QColor::fromRgba(0xFF9E9E9E));
        QCOMPARE(inside(1, 0), QColor(Qt::white));
        QCOMPARE(corner(2, 0), QColor::fromRgba(0xFF0061B0));
        QCOMPARE(inside(2, 1), QColor::fromRgba(0xFF008000));
        QCOMPARE(inside(2, 2), QColor(Qt::white));
        QCOMPARE(corner(2, 3), QColor::fromRgba(0xFF0061B0));
        // The subject is written in its strip: some pixel there is neither the fill nor the border.
        bool written = false;
        const QRect strip = grid()->cellRect(1, 1).adjusted(1, 1, -1, -18);
        for (int x = strip.left(); x <= strip.right() && !written; ++x) {
            for (int y = strip.top(); y <= strip.bottom() && !written; ++y)
                written = image.pixelColor(x, y) != QColor(Qt::white);
        }
        QVERIFY(written);
    }

    // A subject is never cut or shrunk: one line where it fits, else two at the break that
    // leaves the narrowest lines.
    void subjectOnOneOrTwoLines()
    {
        QFont font;
        font.setPixelSize(13);
        const QFontMetrics metrics(font);
        const auto wide = [&](const QString &text) { return metrics.horizontalAdvance(text); };
        struct Case {
            QString subject;
            int width;
            QStringList lines;
        };
        const QList<Case> cases{
            {QStringLiteral("ИЗО"), 51, {QStringLiteral("ИЗО")}},
            {QStringLiteral("Русский язык"), wide(QStringLiteral("Русский язык")), {QStringLiteral("Русский язык")}},
            {QStringLiteral("Русский язык"), wide(QStringLiteral("Русский")), {QStringLiteral("Русский"), QStringLiteral("язык")}},
            {QStringLiteral("Основы безопасности жизнедеятельности"), wide(QStringLiteral("безопасности жизнедеятельности")),
             {QStringLiteral("Основы безопасности"), QStringLiteral("жизнедеятельности")}},
            {QStringLiteral("Англ. яз./нем. яз."), wide(QStringLiteral("Англ. яз./")),
             {QStringLiteral("Англ. яз./"), QStringLiteral("нем. яз.")}},
            {QStringLiteral("Физ-ра"), wide(QStringLiteral("Физ-")), {QStringLiteral("Физ-"), QStringLiteral("ра")}},
            // A single word wider than the column stays whole: the column is made wide enough.
            {QStringLiteral("Обществознание"), 51, {QStringLiteral("Обществознание")}},
            {QString(), 51, {QString()}},
        };
        for (const Case &c : cases) {
            const QString what = c.subject + QLatin1Char('@') + QString::number(c.width);
            QVERIFY2(subjectLines(metrics, c.subject, c.width) == c.lines, qPrintable(what));
            QVERIFY2(twoLineWidth(metrics, c.subject) <= std::max(c.width, wide(c.subject)), qPrintable(what));
        }
        QCOMPARE(twoLineWidth(metrics, QStringLiteral("Основы безопасности жизнедеятельности")),
                 wide(QStringLiteral("Основы безопасности")));
    }

    // Two, twenty and two hundred classes: the window stays on the screen, a wider day scrolls,
    // every subject shows whole in one font and the hint names subject, teacher and room.
    void dayFitsTheScreen_data()
    {
        QTest::addColumn<int>("classes");
        QTest::newRow("2 classes") << 2;
        QTest::newRow("20 classes") << 20;
        QTest::newRow("200 classes") << 200;
    }

    void dayFitsTheScreen()
    {
        QFETCH(int, classes);
        m_content().set(kTodayFile, kk::testing::timetableOfClasses(classes));
        m_window->showTimetable();
        settle();
        QCOMPARE(m_window->day().classCount, classes);
        QVERIFY2(screenArea().contains(m_window->frameGeometry()),
                 qPrintable(QStringLiteral("%1×%2").arg(m_window->width()).arg(m_window->height())));
        auto *area = qobject_cast<QScrollArea *>(child("gridArea"));
        verifyWantedOrScreen(wantedWithScrollBars());
        QCoreApplication::processEvents();
        QCOMPARE(area->horizontalScrollBar()->isVisible(), grid()->minimumSizeHint().width() > area->viewport()->width());
        verifyColumnsShareTheWidth();

        TimetableGrid *g = grid();
        const QFont lessonFont = g->cellFont(1, 1);
        const QFont headingFont = g->cellFont(0, 1);
        QCOMPARE(headingFont.pixelSize(), lessonFont.pixelSize());
        const QFontMetrics metrics(lessonFont);
        for (int row = 1; row <= m_window->day().lessonCount; ++row) {
            for (int column = 1; column <= classes; ++column) {
                const QString subject = m_window->day().cell(row, column).subject;
                const QStringList lines = g->cellLines(row, column);
                const QString what = QStringLiteral("%1 at %2,%3: %4").arg(subject).arg(row).arg(column).arg(lines.join(QLatin1Char('|')));
                QVERIFY2(g->cellFont(row, column) == lessonFont, qPrintable(what));
                QVERIFY2(lines.size() <= 2, qPrintable(what));
                const bool whole = lines.join(QString()) == subject || lines.join(QLatin1Char(' ')) == subject;
                QVERIFY2(whole && !lines.join(QString()).contains(QChar(0x2026)), qPrintable(what));
                for (const QString &line : lines)
                    QVERIFY2(metrics.horizontalAdvance(line) <= g->cellRect(row, column).width() - TimetableGrid::kTextInset, qPrintable(what));
                // Above the room's line of 11-pixel text.
                QVERIFY2(lines.size() * metrics.height() + 11 <= g->cellRect(row, column).height(), qPrintable(what));
            }
        }
        for (int column = 1; column <= classes; ++column) {
            QCOMPARE(g->cellLines(0, column), QStringList{m_window->day().classNames[column - 1]});
            QCOMPARE(g->cellFont(0, column), headingFont);
        }
        const TimetableCell &first = m_window->day().cell(1, 1);
        QCOMPARE(g->hint(1, 1), first.subject + QStringLiteral("\nУчитель: ") + first.teachers + QStringLiteral("\nКабинет: ") + first.room);
    }

    // A day larger than the window scrolls under its heading row and beside its lesson numbers:
    // the view shows the grid's own picture, the heading moved sideways only, the numbers up and
    // down only, their corner never; a click on the heading reaches no lesson under it.
    void headingAndNumbersStayInPlace()
    {
        m_content().set(kTodayFile, kk::testing::timetableOfClasses(200));
        m_window->showTimetable();
        settle();
        // At its least: the top bar whole and one lesson whole under its heading and beside its number.
        m_window->resize(1, 1);
        QCOMPARE(m_window->size(), m_window->minimumSize());
        QCoreApplication::processEvents();
        const QWidget *tools = child("toolsPlate");
        QVERIFY(m_window->rect().contains(QRect(tools->mapTo(m_window.get(), QPoint(0, 0)), tools->size())));
        auto *area = qobject_cast<QScrollArea *>(child("gridArea"));
        TimetableGrid *g = grid();
        QVERIFY(area->viewport()->width() > g->cellRect(1, 1).right());
        QVERIFY(area->viewport()->height() > g->cellRect(1, 1).bottom());

        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum() / 2);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        const QPoint scrolled(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
        QVERIFY(scrolled.x() > 0 && scrolled.y() > 0);
        const QImage shown = area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QSize inside = area->viewport()->size();
        const int left = g->cellRect(0, 0).right() + 1;
        const int top = g->cellRect(0, 0).bottom() + 1;
        const struct
        {
            const char *name;
            QRect there;
            QPoint from;
        } parts[] = {
            {"corner", QRect(0, 0, left, top), QPoint(0, 0)},
            {"heading", QRect(left, 0, inside.width() - left, top), QPoint(scrolled.x() + left, 0)},
            {"numbers", QRect(0, top, left, inside.height() - top), QPoint(0, scrolled.y() + top)},
            {"lessons", QRect(left, top, inside.width() - left, inside.height() - top), scrolled + QPoint(left, top)},
        };
        for (const auto &part : parts) {
            const QImage own = g->grab(QRect(part.from, part.there.size())).toImage().convertToFormat(QImage::Format_RGB32);
            QVERIFY2(shown.copy(part.there) == own, part.name);
        }

        teachers()->setCurrentIndex(1);
        const QColor green = QColor::fromRgba(0xFF008000);
        int highlighted = 0;
        for (int column = 1; column <= 200; ++column)
            highlighted += g->cellFill(1, column) == green;
        QVERIFY(highlighted > 0);
        const QPoint onHeading(inside.width() / 2, top / 2);
        QWidget *under = area->viewport()->childAt(onHeading);
        QVERIFY(under && under != g);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(area->viewport(), onHeading));
        QCOMPARE(teachers()->currentIndex(), 1);
    }

    void lessonHintHoldsSubjectTeacherAndRoom()
    {
        m_window->showTimetable();
        settle();
        TimetableGrid *g = grid();
        const auto tooltipAt = [&](int row, int column) {
            const QPoint pos = g->cellRect(row, column).center();
            QHelpEvent help(QEvent::ToolTip, pos, g->mapToGlobal(pos));
            QCoreApplication::sendEvent(g, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(g->hint(1, 2), QStringLiteral("Русский\nУчитель: Петрова А.А., Орлов\nКабинет: 14"));
        QCOMPARE(g->hint(2, 2), QString());  // a free period has none
        QCOMPARE(g->hint(0, 1), QString());
        QCOMPARE(g->hint(1, 0), QString());
        QCOMPARE(tooltipAt(1, 2), QStringLiteral("<span>Русский<br>Учитель: Петрова А.А., Орлов<br>Кабинет: 14</span>"));
        // A name is shown as text, never read as markup.
        m_content().set(kTodayFile, QStringLiteral("rasp||x||1||1||a$||М$1$<img src=x>$|"));
        m_window->showTimetable();
        settle();
        QCOMPARE(tooltipAt(1, 1), QStringLiteral("<span>М<br>Учитель: &lt;img src=x&gt;<br>Кабинет: 1</span>"));
    }

    // The setting is the least width of a class column: a few classes share the window's width
    // beyond it, a day of many short subjects is laid out at it and scrolls.
    void columnWidthFromTheSettings()
    {
        m_window->showTimetable();
        settle();
        m_settings->setColumnWidth(100);
        QCOMPARE(grid()->columnWidth(), 100);
        verifyColumnsShareTheWidth();
        QCOMPARE(m_window->width(), windowWidth(grid()->minimumSizeHint().width()));

        QString wide = QStringLiteral("rasp||x||1||40||") + QStringLiteral("1$").repeated(40) + QStringLiteral("||")
            + QStringLiteral("ИЗО$1$Орлов$").repeated(40) + QLatin1Char('|');
        m_content().set(kTodayFile, wide);
        m_window->showTimetable();
        settle();
        for (int width : {60, 100}) {
            m_settings->setColumnWidth(width);
            QCOMPARE(grid()->cellRect(0, 2), QRect(29 + width - 1, 5, width, grid()->cellRect(0, 2).height()));
            QCOMPARE(grid()->cellRect(1, 40).width(), width);
            QCOMPARE(grid()->minimumSizeHint().width(), grid()->cellRect(1, 40).right() + 1 + GridGeometry::kMargin);
            verifyWantedOrScreen(wantedWithScrollBars());
        }
        QCOMPARE(grid()->cellRect(1, 0).width(), 25);
    }

    void dateChangeReloadsInTheWindowsMode()
    {
        m_content().set(kTomorrowFile, QStringLiteral("rasp||x||1||1||7В$||Физика$5$Сидоров$|"));
        m_content().set(QStringLiteral("/menu/16.12.2026.ini"), QStringLiteral("<p>Каша</p>"));
        m_window->showTimetable();
        settle();
        m_content().clearFetched();

        dateEdit()->setDate(kToday);  // the date already shown
        settle();
        QVERIFY(m_content().fetched().isEmpty());
        dateEdit()->setDate(kToday.addDays(1));
        settle();
        QCOMPARE(m_content().fetched(), QStringList{kTomorrowFile});
        QCOMPARE(m_window->day().classNames, QStringList{"7В"});
        QCOMPARE(m_window->size(), fittedSize());

        m_window->showMenu();
        settle();
        QCOMPARE(m_window->date(), kToday);
        m_content().clearFetched();
        dateEdit()->setDate(kToday.addDays(1));
        settle();
        QCOMPARE(m_content().fetched(), QStringList{"/menu/16.12.2026.ini"});
        QCOMPARE(m_window->mode(), TimetableWindow::Mode::Menu);
        QCOMPARE(m_window->findChild<QTextBrowser *>()->toPlainText(), QStringLiteral("Каша"));

        // The free rooms window is closed before another day loads.
        m_window->showTimetable();
        settle();
        m_content().set(kRoomListPath, QStringLiteral("12/"));
        qobject_cast<QToolButton *>(child("freeRoomsButton"))->click();
        settle();
        QVERIFY(m_freeRooms->isVisible());
        m_window->show();
        dateEdit()->setDate(kToday.addDays(1));
        settle();
        QVERIFY(!m_freeRooms->isVisible());
    }

    void currentStatePlate()
    {
        m_window->setPlateText(QStringLiteral("Идет 2 урок до 10:40.\r\nДо конца 40 мин."));
        QCOMPARE(m_window->plateText(), QStringLiteral("Идет 2 урок до 10:40.\nДо конца 40 мин."));
        m_window->showTimetable();
        settle();
        QVERIFY(child("statePlate")->isHidden());  // no scheme runs
        m_window->setPlateAvailable(true);
        m_window->showTimetable();
        settle();
        QVERIFY(!child("statePlate")->isHidden());
        m_content().set(kTomorrowFile, kDay3x2);
        dateEdit()->setDate(kToday.addDays(1));
        settle();
        QVERIFY(child("statePlate")->isHidden());  // another day
        m_window->showMenu();
        settle();
        QVERIFY(child("teacherBar")->isHidden());
    }

    void emptyStatesAndFailures()
    {
        QSignalSpy messages(m_window.get(), &TimetableWindow::userMessage);
        m_window->showTimetable();
        settle();
        const QSize daySize = m_window->size();

        // No file for the date: the empty state, the window keeps its size where that holds the
        // sentence and the whole picture.
        m_content().erase(kTodayFile);
        m_window->showTimetable();
        settle();
        QCOMPARE(m_window->panel(), TimetableWindow::Panel::Empty);
        QVERIFY(emptyState()->running());
        QVERIFY(child("teacherBar")->isHidden());
        QCOMPARE(m_window->size(), daySize.expandedTo(m_window->minimumSize()));
        QVERIFY(emptyState()->width() >= emptyState()->minimumSizeHint().width());
        QVERIFY(emptyState()->height() >= emptyState()->minimumSizeHint().height());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Расписание уроков"));
        QCOMPARE(emptyText()->text(), QStringLiteral("На 15.12.2026 расписания нет."));
        QVERIFY(emptyText()->isVisible());
        QVERIFY(m_window->isVisible());

        // A timetable stops the animation.
        m_content().set(kTodayFile, kDay3x2);
        m_window->showTimetable();
        settle();
        QVERIFY(!emptyState()->running());

        // A damaged file: the reason, no window.
        m_content().set(kTodayFile, QStringLiteral("rasp||x||2000000000||3||"));
        m_window->showTimetable();
        settle();
        QVERIFY(!m_window->isVisible());
        QCOMPARE(messages.count(), 1);
        QVERIFY(messages.last().at(0).toString().contains(QStringLiteral("2000000000")));
        QCOMPARE(m_window->day().classCount, 3);  // the last good day stays

        // The server unreachable.
        m_content().set(kTodayFile, kFetchError);
        m_window->showTimetable();
        settle();
        QVERIFY(!m_window->isVisible());
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Сервер временно недоступен"));
        m_content().set(QStringLiteral("/menu/15.12.2026.ini"), kFetchError);
        m_window->showMenu();
        settle();
        QVERIFY(!m_window->isVisible());
        QCOMPARE(messages.count(), 3);
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Сервер временно недоступен"));

        // A menu page with the phrase is no menu.
        m_content().set(QStringLiteral("/menu/15.12.2026.ini"),
                        QStringLiteral("<html><body><h1>Меню</h1><p>На всех экранах смартфонов</p></body></html>"));
        m_window->showMenu();
        settle();
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->panel(), TimetableWindow::Panel::Empty);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Меню"));
        QCOMPARE(emptyText()->text(), QStringLiteral("На 15.12.2026 меню столовой нет."));
        QVERIFY(emptyText()->isVisible());
        QVERIFY(screenArea().contains(m_window->frameGeometry()));

        // A page with nothing to read or see (what the server sends for a date without a file) says
        // so too; a page of one picture is a menu.
        for (const QString &page : {QString(), QStringLiteral("<html><body><p> </p><table><tr><td></td></tr></table></body></html>")}) {
            m_content().set(QStringLiteral("/menu/15.12.2026.ini"), page);
            m_window->showMenu();
            settle();
            QCOMPARE(m_window->panel(), TimetableWindow::Panel::Empty);
            QCOMPARE(emptyText()->text(), QStringLiteral("На 15.12.2026 меню столовой нет."));
            QVERIFY(m_window->isVisible());
        }
        m_content().set(QStringLiteral("/menu/15.12.2026.ini"), QStringLiteral("<img src=\"data:image/png;base64,\">"));
        m_window->showMenu();
        settle();
        QCOMPARE(m_window->panel(), TimetableWindow::Panel::Menu);
    }

    void animationRunsBackAndForth()
    {
        EmptyStatePanel *panel = emptyState();
        QList<int> frames;
        for (int i = 0; i < 151; ++i) {
            panel->advance();
            frames.append(panel->frame());
        }
        QList<int> expected;
        for (int f = 0; f <= 74; ++f)
            expected.append(f);
        for (int f = 73; f >= 0; --f)
            expected.append(f);
        expected.append(1);
        expected.append(2);
        QCOMPARE(frames, expected);
    }

    // The page names a red picture and a red style sheet on this computer, by path and by URL, and
    // holds a blue picture of its own: only the blue one shows.
    void menuPageLoadsNothing()
    {
        QTemporaryDir local;
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(local.filePath(QStringLiteral("red.png"))));
        writeFileAtomic(local.filePath(QStringLiteral("red.css")), "p { background-color: #ff0000; }");
        QImage blue(20, 20, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QByteArray bluePng;
        QBuffer buffer(&bluePng);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && blue.save(&buffer, "PNG"));
        const QString page = QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"></head><body>"
                                            "<p>Борщ — 45 ₽ 🍲</p><img src=\"http://192.0.2.1/a.png\">"
                                            "<img src=\"%2\"><img src=\"%3\"><img src=\"data:image/png;base64,%4\">"
                                            "<script>x()</script></body></html>")
                                 .arg(QUrl::fromLocalFile(local.filePath(QStringLiteral("red.css"))).toString(), local.filePath(QStringLiteral("red.png")),
                                      QUrl::fromLocalFile(local.filePath(QStringLiteral("red.png"))).toString(),
                                      QString::fromLatin1(bluePng.toBase64()));
        m_content().set(QStringLiteral("/menu/15.12.2026.ini"), page);
        m_window->showMenu();
        settle();
        QCOMPARE(m_window->panel(), TimetableWindow::Panel::Menu);
        verifyWantedOrScreen(QSize(480, 700));
        QTextBrowser *view = m_window->findChild<QTextBrowser *>();
        // Characters outside any 8-bit code page survive.
        QVERIFY(view->toPlainText().contains(QStringLiteral("Борщ — 45 ₽ 🍲")));
        QVERIFY(!view->toPlainText().contains(QStringLiteral("x()")));
        const QImage shown = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int redPixels = 0;
        int bluePixels = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                redPixels += shown.pixel(x, y) == qRgb(255, 0, 0);
                bluePixels += shown.pixel(x, y) == qRgb(0, 0, 255);
            }
        }
        QCOMPARE(redPixels, 0);
        QVERIFY2(bluePixels >= 20 * 20, qPrintable(QString::number(bluePixels)));
        QVERIFY(!view->openLinks());
        QVERIFY(!view->openExternalLinks());
        // A timetable afterwards brings the grid back, sized for the day.
        m_window->showTimetable();
        settle();
        QCOMPARE(m_window->panel(), TimetableWindow::Panel::Grid);
        QCOMPARE(m_window->size(), fittedSize());
    }

    void freeRooms()
    {
        QSignalSpy messages(m_window.get(), &TimetableWindow::userMessage);
        m_window->showTimetable();
        settle();
        auto *button = qobject_cast<QToolButton *>(child("freeRoomsButton"));
        QCOMPARE(button->toolTip(), QStringLiteral("Свободные кабинеты"));

        m_content().set(kRoomListPath, kFetchError);
        button->click();
        settle();
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Сервер временно недоступен. Попробуйте позже."));
        QVERIFY(m_window->isVisible());
        m_content().set(kRoomListPath, QString());
        button->click();
        settle();
        QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Список кабинетов на сервере пуст"));
        QVERIFY(!m_freeRooms->isVisible());

        // A list no school has is refused rather than searched.
        m_content().set(kRoomListPath, QStringLiteral("1/").repeated(kMaxRooms + 1));
        button->click();
        settle();
        QCOMPARE(messages.count(), 3);
        QVERIFY(messages.last().at(0).toString().contains(QString::number(kMaxRooms + 1)));
        QVERIFY(!m_freeRooms->isVisible());

        m_content().set(kRoomListPath, QStringLiteral("12/14/21/201/305/Спортзал/"));
        button->click();
        settle();
        QCOMPARE(messages.count(), 3);
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_freeRooms->isVisible());
        QCOMPARE(m_freeRooms->lessonRows(), 2);
        QCOMPARE(m_freeRooms->lessonText(0), QStringLiteral("1"));
        QCOMPARE(m_freeRooms->roomsText(0), QStringLiteral("201, 305, Спортзал"));
        QCOMPARE(m_freeRooms->lessonText(1), QStringLiteral("2"));
        QCOMPARE(m_freeRooms->roomsText(1), QStringLiteral("12, 14, 21"));
        QVERIFY(m_freeRooms->roomsColumnWidth() >= 5 * 18 + 10);
        QCOMPARE(m_freeRooms->width(), 35 + m_freeRooms->roomsColumnWidth() + 53);
        QCOMPARE(m_freeRooms->windowTitle(), QStringLiteral("Свободные кабинеты"));

        // Closing it brings the timetable back as it was.
        m_freeRooms->close();
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->panel(), TimetableWindow::Panel::Grid);
        QCOMPARE(m_window->day().classCount, 3);

        // Closing the timetable closes it too.
        button->click();
        settle();
        m_window->show();
        m_window->close();
        QVERIFY(!m_freeRooms->isVisible());
    }

    void copyOfTheDay()
    {
        m_window->showTimetable();
        settle();
        QGuiApplication::clipboard()->clear();
        auto *button = qobject_cast<QToolButton *>(child("copyButton"));
        QCOMPARE(button->toolTip(), QStringLiteral("Копировать в буфер обмена"));
        button->click();
        settle();
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        const QString html = timetableHtml(m_window->day());
        QVERIFY(html.startsWith(QStringLiteral("<table border=\"1\" style=\"border-collapse: collapse;\"><tr><td><b>№</b><br></td><td><b>5А</b><br></td>")));
        QVERIFY(html.contains(QStringLiteral("<td>История<br>201/305</td></tr></table>")));
        QCOMPARE(data->data(QString::fromLatin1(kHtmlRecordMimeType)), htmlClipboardBlock(html));
        QCOMPARE(QString::fromUtf8(data->data(QStringLiteral("text/html"))), html);

        // Only the day shown is copied, not the rest of a larger day before it.
        m_content().set(kTomorrowFile, QStringLiteral("rasp||x||1||1||7В$||Физика$5$Сидоров$|"));
        dateEdit()->setDate(kToday.addDays(1));
        settle();
        button->click();
        settle();
        QCOMPARE(QString::fromUtf8(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/html"))),
                 QStringLiteral("<table border=\"1\" style=\"border-collapse: collapse;\"><tr><td><b>№</b><br></td>"
                                "<td><b>7В</b><br></td></tr><tr><td><b>1</b><br></td><td>Физика<br>5</td></tr></table>"));
    }
};

QTEST_MAIN(TimetableWindowTest)
#include "test_timetable_window.moc"
