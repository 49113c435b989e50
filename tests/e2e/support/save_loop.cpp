// Saves the program's files over and over through the program's own writers, alternating two
// versions of each, until it is killed: the kill test checks that whatever moment the kill hits,
// every file is one version or the other, whole.
//
// Usage: save_loop FOLDER          saves for ever
//        save_loop FOLDER 0|1      saves that version once, for the comparison
//        save_loop FOLDER journal  appends ring journal entries numbered on from the last one, for ever
//        save_loop FOLDER count    prints how many journal entries read back; fails unless they are
//                                  numbered 0, 1, 2, … without a gap (an earlier one lost or damaged)

#include "bells/ring_journal.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "schemes/scheme_file.h"
#include "schemes/scheme_list_file.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

using namespace kk;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QByteArray mode = argc == 3 ? QByteArray(argv[2]) : QByteArray();
    if (mode == "journal" || mode == "count") {
        // The entry's number rides in its lateness, so that a lost or damaged line shows as a gap.
        const QDate day(2026, 12, 16);
        RingJournal journal(folder + QStringLiteral("/journal"));
        const QList<JournalEntry> read = journal.day(day);
        for (int i = 0; i < read.size(); ++i) {
            if (read[i].lateMs != i) {
                std::fprintf(stderr, "entry %d reads as number %d\n", i, read[i].lateMs);
                return 1;
            }
        }
        if (mode == "count") {
            std::printf("%d\n", int(read.size()));
            return 0;
        }
        JournalEntry e;
        e.date = day;
        e.due = RingKind::Begin;
        e.file = QStringLiteral("Звонок на урок.mp3");
        for (int n = int(read.size());; ++n) {
            e.secs = n % 86400;
            e.lesson = 1 + n % 10;
            e.lateMs = n;
            if (!journal.append(e))
                return 1;
        }
    }
    const int only = argc == 3 ? mode.toInt() : -1;
    SettingsStore store;
    store.prepare(folder);
    Settings settings(store);
    settings.load(QDate(2026, 12, 15));

    SchemeListFile lists[2];
    lists[0].names = {QStringLiteral("Основное расписание"), QStringLiteral("Сокращённые уроки")};
    lists[1].names = {QStringLiteral("Сокращённые уроки"), QStringLiteral("Основное расписание"), QStringLiteral("Третье")};
    SchemeFields schemes[2];
    schemes[0] = readSchemeFields(QStringLiteral("8:30:9:15:45:10: :"));
    schemes[1] = readSchemeFields(QStringLiteral("9:00:9:45:45:5: :") + QStringLiteral("x").repeated(3000));
    normaliseForSave(schemes[0]);
    normaliseForSave(schemes[1]);
    const QString downloads[2] = {QStringLiteral("8:30:9:15:45:10"), QStringLiteral("7:45:8:30:45:15").repeated(500)};

    for (unsigned long i = 0;; ++i) {
        const int v = only >= 0 ? only : static_cast<int>(i % 2);
        writeSchemeFile(folder + QStringLiteral("/local/Основное расписание.ini"), schemes[v]);
        writeSchemeListFile(folder + QStringLiteral("/local/spisok.ini"), lists[v]);
        settings.setAnnouncementVolume(v == 0 ? 40 : 70);
        writeDownloadedScheme(folder + QStringLiteral("/server/Основное расписание.ini"), downloads[v]);
        if (only >= 0)
            return 0;
    }
}
