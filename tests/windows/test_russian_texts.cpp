// Every text a person can read is Russian: the windows (titles, labels, buttons, menus, tool tips,
// table cells), the strip through a whole day, the journal's reasons and the system's reasons, and
// every Russian text in the program's sources. A Latin word is allowed only inside a file name, an
// address or a version.

#include "bells/audio_decoder.h"
#include "bells/bell_clock.h"
#include "bells/ring_journal.h"
#include "core/clock_sync.h"
#include "core/system_error.h"
#include "core/text_file.h"
#include "support/journal_entries.h"
#include "support/monday_table.h"
#include "support/program_fixture.h"
#include "windows/guarded.h"
#include "windows/journal_window.h"
#include "windows/message_window.h"
#include "windows/program.h"
#include "windows/settings_window.h"
#include "windows/timetable_window.h"
#include "windows/tray_presence.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>

using namespace kk;
using kk::testing::kMonday;

namespace {

// The Latin words of `text` that are not part of a file name, an address or a version.
QStringList latinWords(QString text)
{
    // Markup of the clipboard's HTML and the server's pages is not read as words.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>|&[a-z]+;"));
    if (text.contains(u'<'))
        text.remove(tag);
    static const QRegularExpression separators(QStringLiteral("[\\s,;()«»\"!?\\[\\]—–]+"));
    static const QRegularExpression allowed(QStringLiteral(
        "^(?:[\\w\\-.]*\\.[A-Za-z0-9]{1,4}"    // a file name with its extension
        "|[\\w\\-.:]*[/\\\\][\\w\\-./\\\\]*"   // a path
        "|\\w+://\\S+"                         // an address of the web
        "|\\d+(?:\\.\\d+)+(?::\\d+)?"          // a version, or an address and its port
        "|%\\d+)$"));                          // a place a text is put into
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QStringList words;
    for (QString token : text.split(separators, Qt::SkipEmptyParts)) {
        while (token.endsWith(u':') || token.endsWith(u'.'))
            token.chop(1);
        if (token.contains(latin) && !token.contains(cyrillic) && !allowed.match(token).hasMatch())
            words << token;
    }
    return words;
}

// Texts seen, each with where it was seen; and the Latin words found among them.
struct Reading {
    QStringList faults;
    int texts = 0;

    void read(const QString &text, const QString &where)
    {
        if (text.isEmpty())
            return;
        ++texts;
        const QStringList words = latinWords(text);
        if (!words.isEmpty())
            faults << QStringLiteral("%1: %2 in «%3»").arg(where, words.join(u' '), text.left(200));
    }
};

QString nameOf(const QObject *o)
{
    return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
}

void readModel(const QAbstractItemModel *model, const QModelIndex &parent, const QString &where, Reading &r)
{
    for (int column = 0; column < model->columnCount(parent) && !parent.isValid(); ++column)
        r.read(model->headerData(column, Qt::Horizontal).toString(), where + QStringLiteral(" header"));
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            r.read(index.data(Qt::DisplayRole).toString(), where);
            r.read(index.data(Qt::ToolTipRole).toString(), where + QStringLiteral(" tool tip"));
            if (model->hasChildren(index))
                readModel(model, index, where, r);
        }
    }
}

// Every text of every widget and action of the application's windows, shown or not.
void readWindows(Reading &r)
{
    static const char *const properties[] = {"windowTitle", "text", "title", "toolTip", "statusTip",
                                             "whatsThis", "placeholderText", "informativeText", "detailedText"};
    QSet<const QObject *> seen;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        QList<QObject *> objects = window->findChildren<QObject *>();
        objects.prepend(window);
        for (const QObject *o : std::as_const(objects)) {
            if (seen.contains(o))
                continue;
            seen.insert(o);
            const QString where = nameOf(window) + u'/' + nameOf(o);
            for (const char *property : properties) {
                const int index = o->metaObject()->indexOfProperty(property);
                if (index >= 0 && o->metaObject()->property(index).typeId() == QMetaType::QString)
                    r.read(o->property(property).toString(), where);
            }
            if (const auto *combo = qobject_cast<const QComboBox *>(o)) {
                for (int i = 0; i < combo->count(); ++i)
                    r.read(combo->itemText(i), where);
            } else if (const auto *view = qobject_cast<const QAbstractItemView *>(o); view && view->model()) {
                readModel(view->model(), QModelIndex(), where, r);
            } else if (const auto *edit = qobject_cast<const QTextEdit *>(o)) {
                r.read(edit->toPlainText(), where);
            } else if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(o)) {
                r.read(spin->text(), where);
                r.read(spin->specialValueText(), where);
            }
        }
    }
}

// A day's journal with a line of each kind and each reason a bell can go unrung for.
QList<JournalEntry> journalOfEveryKind()
{
    using kk::testing::boundaryEntry;
    using kk::testing::eventEntry;
    QList<JournalEntry> day{eventEntry(kMonday, 8 * 3600, JournalEvent::Started),
                            eventEntry(kMonday, 8 * 3600 + 60, JournalEvent::ClockStep, 600),
                            eventEntry(kMonday, 8 * 3600 + 120, JournalEvent::ClockStep, -90),
                            eventEntry(kMonday, 18 * 3600, JournalEvent::Stopped)};
    const RingKind dues[] = {RingKind::Begin, RingKind::Break, RingKind::End};
    const RingOutcome outcomes[] = {RingOutcome::Rang,         RingOutcome::SwitchedOff, RingOutcome::NoOutput,
                                    RingOutcome::FileUnreadable, RingOutcome::NoBells,   RingOutcome::ClockStepped,
                                    RingOutcome::NotRunning};
    int secs = 8 * 3600 + 30 * 60;
    for (RingKind due : dues) {
        for (RingOutcome outcome : outcomes) {
            day << boundaryEntry(kMonday, secs, due, 2, outcome, outcome == RingOutcome::Rang ? 4 : -1,
                                 QStringLiteral("begin.mp3"));
            secs += 60;
        }
    }
    return day;
}

} // namespace

class RussianTextsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setGuardedErrorsQuiet(true); }
    void cleanup() { m_fx.reset(); }

    // The reader itself: what it lets pass and what it finds.
    void latinWordsFound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("russian") << QStringLiteral("Идет 3 урок до 10:40. До конца 12 мин.") << QStringList{};
        QTest::newRow("file names") << QStringLiteral("Файл «zvonok/Основное.ini» и data.bcs испорчены") << QStringList{};
        QTest::newRow("address and port") << QStringLiteral("с сервера 192.168.1.10:5000, http://school/zvonok")
                                          << QStringList{};
        QTest::newRow("version") << QStringLiteral("версия 1.0.6") << QStringList{};
        QTest::newRow("placeholder") << QStringLiteral("Название «%1»") << QStringList{};
        QTest::newRow("english reason") << QStringLiteral("нет вывода звука (no sound output)")
                                        << QStringList{QStringLiteral("no"), QStringLiteral("sound"),
                                                       QStringLiteral("output")};
        QTest::newRow("a library's name") << QStringLiteral("нужна библиотека FFmpeg") << QStringList{QStringLiteral("FFmpeg")};
        QTest::newRow("markup is not a word") << QStringLiteral("<p>Журнал</p><table border=\"1\"><tr><td>Начало</td>")
                                              << QStringList{};
        QTest::newRow("a command") << QStringLiteral("Включите (timedatectl set-ntp true)")
                                   << QStringList{QStringLiteral("timedatectl"), QStringLiteral("set-ntp"),
                                                  QStringLiteral("true")};
    }

    void latinWordsFound()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(latinWords(text), words);
    }

    // Every window the program opens, with a journal of every kind of line and the menus.
    void windowsSpeakRussian()
    {
        QVERIFY(m_fx.installTemplate());
        RingJournal journal(ProgramFolder(m_fx.folder()).journalFolder());
        for (const JournalEntry &e : journalOfEveryKind())
            QVERIFY(journal.append(e));
        Program &program = m_fx.start();
        program.openSettings(true);
        program.openSettings(false);
        SettingsWindow &settings = program.settingsWindow();
        settings.findChild<QPushButton *>(QStringLiteral("calendarButton"))->click();
        Q_EMIT program.tray().journalWanted();
        Q_EMIT program.tray().timetableWanted();
        Q_EMIT program.tray().menuWanted();
        Q_EMIT program.tray().aboutWanted();
        Q_EMIT program.timetableWindow().freeRoomsWanted();
        program.messageWindow().show(QStringLiteral("Проверка"), MessageKind::Fatal);
        QCoreApplication::processEvents();

        Reading r;
        readWindows(r);
        QVERIFY2(r.faults.isEmpty(), qPrintable(r.faults.join(u'\n')));
        QVERIFY2(r.texts > 200, qPrintable(QString::number(r.texts)));  // the windows were there to read

        // The delete question waits over the settings window.
        settings.findChild<QListWidget *>(QStringLiteral("schemeList"))->setCurrentRow(0);
        settings.findChild<QAction *>(QStringLiteral("deleteAction"))->trigger();
        Reading question;
        readWindows(question);
        QVERIFY2(question.faults.isEmpty(), qPrintable(question.faults.join(u'\n')));
    }

    // The strip through a whole day of each kind: a day of lessons (with lesson zero or without),
    // a day without, and a scheme the clock cannot read.
    void stripSpeaksRussian()
    {
        const ClockTable monday = kk::testing::mondayTable();
        ClockTable broken = monday;
        broken(2, 1) = QStringLiteral("9:x5");
        Reading r;
        for (const ClockTable *table : std::initializer_list<const ClockTable *>{&monday, &broken}) {
            for (int weekday : {1, 2}) {
                for (bool lessonZero : {false, true}) {
                    TickInput in;
                    in.table = table;
                    in.weekday = weekday;
                    in.lessonZero = lessonZero;
                    in.schemeName = QStringLiteral("Основное");
                    in.afterLessonsText = QStringLiteral("После");
                    in.beforeLessonsText = QStringLiteral("До");
                    for (in.nowSecs = 0; in.nowSecs < 24 * 3600; in.nowSecs += 30) {
                        const TickOutcome out = computeTick(in);
                        r.read(out.text, QStringLiteral("strip at %1 s").arg(in.nowSecs));
                        in.announcedState = out.announcedState;
                        in.adoptSilently = out.adoptSilently;
                        in.bellSoon = out.bellSoon;
                        in.previousTickSecs = in.nowSecs;
                    }
                }
            }
        }
        QVERIFY2(r.faults.isEmpty(), qPrintable(r.faults.join(u'\n')));
    }

    // The journal's words for every line, its copies, and the reasons the system and the sound
    // files give.
    void reasonsSpeakRussian()
    {
        Reading r;
        const QList<JournalEntry> day = journalOfEveryKind();
        for (const JournalEntry &e : day) {
            r.read(describeDue(e), QStringLiteral("due"));
            r.read(describeOutcome(e), QStringLiteral("outcome"));
            r.read(notRungReason(e), QStringLiteral("reason"));
        }
        r.read(journalTableText(kMonday, day), QStringLiteral("journal copy"));
        r.read(journalTableHtml(kMonday, day), QStringLiteral("journal copy as HTML"));
        for (int error = 1; error < 134; ++error)
            r.read(systemErrorText(error), QStringLiteral("system error %1").arg(error));
        for (ClockSync state : {ClockSync::Synchronised, ClockSync::NotSynchronised, ClockSync::Unknown})
            r.read(clockSyncText(state), QStringLiteral("clock"));
        r.read(clockSyncAdvice(), QStringLiteral("clock advice"));

        // Sound files that cannot be played, through both readers.
        QTemporaryDir dir;
        const QString garbage = dir.filePath(QStringLiteral("garbage.mp3"));
        const QString empty = dir.filePath(QStringLiteral("empty.wav"));
        writeFileAtomic(garbage, QByteArray(4096, 'x'));
        writeFileAtomic(empty, QByteArray());
        for (const QString &path : {garbage, empty, dir.filePath(QStringLiteral("missing.mp3")), dir.path()}) {
            for (DecoderChoice choice : {DecoderChoice::Auto, DecoderChoice::FFmpegOnly}) {
                QString reason;
                QVERIFY(!decodeWhole(QFile::encodeName(path), 1 << 20, &reason, choice));
                r.read(reason, QStringLiteral("sound file ") + path);
            }
        }
        QVERIFY2(r.faults.isEmpty(), qPrintable(r.faults.join(u'\n')));
    }

    // Every Russian text in the program's and the server's sources: a message written in the
    // code is read wherever it may be shown, also where no test reaches it.
    void sourcesSpeakRussian()
    {
        static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
        static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        Reading r;
        int files = 0;
        for (const char *root : {KK_SOURCE_DIR "/src", KK_SOURCE_DIR "/content-server"}) {
            QDirIterator it(QString::fromUtf8(root), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                ++files;
                int number = 0;
                for (const QByteArray &bytes : file.readAll().split('\n')) {
                    ++number;
                    const QString line = QString::fromUtf8(bytes);
                    // Comments and the trace are the developer's; the user never reads them.
                    if (line.trimmed().startsWith(QStringLiteral("//")) || line.contains(QStringLiteral("trace(")))
                        continue;
                    for (const QRegularExpressionMatch &m : literal.globalMatch(line)) {
                        QString text = m.captured(1);
                        if (!text.contains(cyrillic))
                            continue;
                        text.replace(QStringLiteral("\\r"), QStringLiteral(" ")).replace(QStringLiteral("\\n"), QStringLiteral(" "));
                        r.read(text, QStringLiteral("%1:%2").arg(it.fileName()).arg(number));
                    }
                }
            }
        }
        QVERIFY(files > 50);
        QVERIFY2(r.faults.isEmpty(), qPrintable(r.faults.join(u'\n')));
    }

private:
    testing::ProgramFixture m_fx;
};

QTEST_MAIN(RussianTextsTest)
#include "test_russian_texts.moc"
