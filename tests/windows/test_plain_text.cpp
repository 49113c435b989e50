// Text from a file or the network that carries markup, fed through each window's owner (a calendar
// line, a scheme's name, a journal line, a room on the server, an error), is shown as the text it
// is: no label, tool tip or table cell of any window renders it as a heading or loads its image.

#include "bells/ring_journal.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/text_file.h"
#include "schemes/calendar.h"
#include "server/content_access.h"
#include "support/fake_content_server.h"
#include "support/journal_entries.h"
#include "support/program_fixture.h"
#include "timetable/timetable_day.h"
#include "windows/free_rooms_window.h"
#include "windows/guarded.h"
#include "windows/program.h"
#include "windows/settings_window.h"
#include "windows/timetable_window.h"
#include "windows/tray_presence.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest>

#include <stdexcept>

using namespace kk;
using kk::testing::kMonday;

namespace {

// The probe's text: a red heading and an image read from a local path, were it read as markup.
const QString kMarkup = QStringLiteral("<h1><font color=red>ЗВОНКИ</font></h1><img src=\"/nonexistent.png\">");
// The same for a name that holds no slash: a scheme's file name, a room in the server's list.
const QString kMarkupName = QStringLiteral("<h1><font color=red>ЗВОНКИ<img src=\"nonexistent.png\">");
const QString kRaw = QStringLiteral("<h1>");
const QString kEscaped = QStringLiteral("&lt;h1&gt;");

const QDate kSchemeDay = kMonday.addDays(2);

enum class Feed {
    CalendarNote,    // today's "no bells" line and its note
    CalendarScheme,  // a date's line naming a scheme
    BrokenCalendar,  // a line the calendar cannot read, quoted in a message
    SchemeName,      // the delete question about a scheme
    JournalLine,     // a journal line's file and reason
    RoomName,        // a free room the server lists
    ErrorBox,        // an error caught at a handler
};

// Where the windows show the marked-up text (the object names of the widgets), and where one
// would render it.
struct Showing {
    QStringList places;
    QStringList faults;
};

void look(const QString &text, bool rendersMarkup, const QObject *where, Showing &s)
{
    if (!text.contains(kRaw) && !text.contains(kEscaped))
        return;
    s.places << where->objectName();
    if (rendersMarkup && text.contains(kRaw))
        s.faults << QStringLiteral("%1 (%2): %3").arg(where->objectName(), QString::fromLatin1(where->metaObject()->className()), text);
}

void lookInto(const QAbstractItemModel *model, const QModelIndex &parent, const QAbstractItemView *view, Showing &s)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            look(index.data(Qt::DisplayRole).toString(), false, view, s);
            const QString tip = index.data(Qt::ToolTipRole).toString();
            look(tip, Qt::mightBeRichText(tip), view, s);
            if (model->hasChildren(index))
                lookInto(model, index, view, s);
        }
    }
}

// Every label, tool tip and item view cell of `windows` and their children, shown or not: a label
// renders markup unless it is set to plain text, a tool tip whenever Qt takes it for markup.
Showing showingOf(const QList<QWidget *> &windows)
{
    Showing s;
    QSet<const QWidget *> seen;  // a window parented to another is also a top-level widget
    for (QWidget *window : windows) {
        QList<QWidget *> widgets = window->findChildren<QWidget *>();
        widgets.prepend(window);
        for (const QWidget *w : std::as_const(widgets)) {
            if (seen.contains(w))
                continue;
            seen.insert(w);
            if (const auto *label = qobject_cast<const QLabel *>(w))
                look(label->text(), label->textFormat() != Qt::PlainText, label, s);
            look(w->toolTip(), Qt::mightBeRichText(w->toolTip()), w, s);
            if (const auto *view = qobject_cast<const QAbstractItemView *>(w); view && view->model())
                lookInto(view->model(), QModelIndex(), view, s);
        }
    }
    return s;
}

} // namespace

Q_DECLARE_METATYPE(Feed)

class PlainTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setGuardedErrorsQuiet(true); }

    // One program folder for every case: a scheme named with markup, a calendar whose lines carry
    // it, and a journal line of today that does.
    void init()
    {
        QVERIFY(m_fx.writeFolder({QStringLiteral("Первая"), kMarkupName}));
        const QString calendar = kMonday.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("; нет звонков; ") + kMarkup
            + QStringLiteral("\r\n") + kSchemeDay.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("; схема; ")
            + kMarkupName + QStringLiteral("\r\n") + kMarkup + QStringLiteral(" ОТКЛЮЧЕНЫ\r\n");
        writeFileAtomic(calendarPath(m_fx.local()), encode1251(calendar));
        RingJournal journal(ProgramFolder(m_fx.folder()).journalFolder());
        QVERIFY(journal.append(kk::testing::boundaryEntry(kMonday, 8 * 3600 + 30 * 60, RingKind::Begin, 1,
                                                          RingOutcome::FileUnreadable, -1, kMarkupName, kMarkup)));
    }

    void cleanup()
    {
        setGuardedErrorsQuiet(true);
        m_timetable.reset();
        m_freeRooms.reset();
        m_day.reset();
        m_access.reset();
        m_server.reset();
        m_settings.reset();
        m_store.reset();
        m_fx.reset();
    }

    void shownAsWritten_data()
    {
        QTest::addColumn<Feed>("feed");
        QTest::addColumn<QString>("place");
        QTest::newRow("calendar note") << Feed::CalendarNote << QStringLiteral("calendarPreviewWhy");
        QTest::newRow("calendar scheme") << Feed::CalendarScheme << QStringLiteral("calendarPreviewWhy");
        QTest::newRow("calendar entry list") << Feed::CalendarScheme << QStringLiteral("calendarEntries");
        QTest::newRow("broken calendar line") << Feed::BrokenCalendar << QStringLiteral("textLabel");
        QTest::newRow("scheme name") << Feed::SchemeName << QStringLiteral("confirmMessageLabel");
        QTest::newRow("journal line") << Feed::JournalLine << QStringLiteral("journalTable");
        QTest::newRow("room name") << Feed::RoomName << QStringLiteral("freeRoomsTable");
        QTest::newRow("error box") << Feed::ErrorBox << QStringLiteral("qt_msgbox_label");
    }

    void shownAsWritten()
    {
        QFETCH(Feed, feed);
        QFETCH(QString, place);
        const Showing s = feedThrough(feed);
        QVERIFY2(s.faults.isEmpty(), qPrintable(s.faults.join(u'\n')));
        QVERIFY2(s.places.contains(place), qPrintable(s.places.join(QStringLiteral(", "))));
    }

private:
    Showing feedThrough(Feed feed)
    {
        if (feed == Feed::RoomName)
            return freeRooms();
        Program &program = m_fx.start();
        switch (feed) {
        case Feed::CalendarNote:
        case Feed::CalendarScheme: {
            program.openSettings(false);
            program.settingsWindow().findChild<QPushButton *>(QStringLiteral("calendarButton"))->click();
            QWidget *page = program.settingsWindow().calendarWindow();
            if (feed == Feed::CalendarScheme)
                page->findChild<QDateEdit *>(QStringLiteral("calendarPreviewDate"))->setDate(kSchemeDay);
            break;
        }
        case Feed::SchemeName: {
            program.openSettings(false);
            SettingsWindow &window = program.settingsWindow();
            window.findChild<QListWidget *>(QStringLiteral("schemeList"))->setCurrentRow(1);
            window.findChild<QAction *>(QStringLiteral("deleteAction"))->trigger();
            break;
        }
        case Feed::JournalLine:
            Q_EMIT program.tray().journalWanted();
            break;
        case Feed::ErrorBox:
            return errorBox();
        case Feed::BrokenCalendar:
        case Feed::RoomName:
            break;
        }
        return showingOf(QApplication::topLevelWidgets());
    }

    // What the error box shows, looked at while it waits and then closed.
    Showing errorBox()
    {
        Showing s;
        bool seen = false;
        QTimer look;
        look.setInterval(0);
        connect(&look, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    s = showingOf({box});
                    seen = true;
                    box->done(0);
                }
            }
        });
        look.start();
        setGuardedErrorsQuiet(false);
        guarded(nullptr, [] { throw std::runtime_error(kMarkup.toStdString()); });
        look.stop();
        if (!seen)
            s.faults << QStringLiteral("no error box came up");
        return s;
    }

    // The timetable day asks the server for the rooms; they come up in the free rooms window.
    Showing freeRooms()
    {
        m_server = std::make_unique<kk::testing::FakeContentServer>();
        m_server->set(QStringLiteral("/raspisanie/15.12.2026.ini2"),
                      QStringLiteral("rasp||x||1||1||5А$||Математика$12$Орлов$|"));
        m_server->set(QStringLiteral("/raspisanie/kab.ini"), QStringLiteral("12/") + kMarkupName + u'/');
        m_store = std::make_unique<SettingsStore>();
        m_store->useMemory();
        m_settings = std::make_unique<Settings>(*m_store);
        m_settings->load(QDate(2026, 12, 15));
        m_access = std::make_unique<ContentAccess>();
        m_access->setHost(QStringLiteral("127.0.0.1"));
        m_access->setCredentials(QString::number(m_server->port()), QStringLiteral("u"), QStringLiteral("p"));
        m_day = std::make_unique<TimetableDay>(*m_access, *m_settings);
        m_freeRooms = std::make_unique<FreeRoomsWindow>();
        m_timetable = std::make_unique<TimetableWindow>();
        m_timetable->follow(*m_day);
        m_timetable->setClock(&m_fx.clock());
        m_timetable->setFreeRoomsWindow(m_freeRooms.get());
        Program::feedFreeRooms(*m_day, *m_timetable, *m_freeRooms);
        m_fx.clock().set(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        m_timetable->showTimetable();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!m_day->isBusy() && m_timetable->isVisible(), 10000); }();
        if (QTest::currentTestFailed())
            return {};
        Q_EMIT m_timetable->freeRoomsWanted();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_freeRooms->isVisible(), 10000); }();
        return showingOf({m_timetable.get(), m_freeRooms.get()});
    }

    testing::ProgramFixture m_fx;
    std::unique_ptr<kk::testing::FakeContentServer> m_server;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<ContentAccess> m_access;
    std::unique_ptr<TimetableDay> m_day;
    std::unique_ptr<FreeRoomsWindow> m_freeRooms;
    std::unique_ptr<TimetableWindow> m_timetable;
};

QTEST_MAIN(PlainTextTest)
#include "test_plain_text.moc"
