#include "core/settings_file.h"

#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <atomic>

namespace kk {

namespace {

// What an SQLite error says of the file. Only SQLite's own verdict of corruption (or of no
// database at all) makes it damaged; a lock held elsewhere, or a journal that cannot be rolled
// back in a folder that cannot be written, is no fault of the file and leaves it alone.
SettingsFileState stateOf(const QSqlError &error)
{
    // Extended codes carry the primary code in their low byte.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    constexpr int kReadOnly = 8, kCorrupt = 11, kNotADatabase = 26;
    if (code == kCorrupt || code == kNotADatabase)
        return SettingsFileState::Damaged;
    constexpr int kBusy = 5, kLocked = 6;
    if (code == kBusy || code == kLocked || code == kReadOnly)
        return SettingsFileState::Busy;
    return SettingsFileState::Damaged;
}

SettingsFileState inspect(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check")))
        return stateOf(q.lastError());
    if (!q.next() || q.value(0).toString() != QLatin1String("ok"))
        return SettingsFileState::Damaged;
    if (!q.exec(QStringLiteral("SELECT count(*) FROM Setting WHERE id BETWEEN 1 AND 9 "
                               "AND typeof(set_1) IN ('null','text','integer','real') "
                               "AND typeof(set_2) IN ('null','text','integer','real') "
                               "AND typeof(set_3) IN ('null','text','integer','real') "
                               "AND typeof(set_4) IN ('null','text','integer','real')")))
        return stateOf(q.lastError());
    return q.next() && q.value(0).toInt() == 9 ? SettingsFileState::Usable : SettingsFileState::Damaged;
}

// Copies `from` to `to` through a temporary file, so that a half copy never stands as `to`.
bool copyWhole(const QString &from, const QString &to)
{
    const QString temporary = to + QStringLiteral(".kk-tmp-copy00");
    QFile::remove(temporary);
    if (!QFile::copy(from, temporary))
        return false;
    if (!QFile::rename(temporary, to)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

bool writeTemplateTo(const QString &to)
{
    const QString temporary = to + QStringLiteral(".kk-tmp-made00");
    QFile::remove(temporary);
    if (!writeSettingsTemplate(temporary, nullptr) || !QFile::rename(temporary, to)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace

SettingsFileState checkSettingsFile(const QString &path)
{
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("kk_check_%1").arg(counter.fetch_add(1));
    SettingsFileState state = SettingsFileState::Damaged;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Never created; but writable where it can be: a save cut off by a kill or a power cut
        // leaves a hot journal, which SQLite rolls back on the first read, and cannot roll back
        // read-only (the file would then look broken when it only holds an unfinished save).
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=200"));
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                           + QStringLiteral("?mode=rw"));
        if (db.open())
            state = inspect(db);
        else
            state = stateOf(db.lastError());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return state;
}

SettingsFilePreparation prepareSettingsFile(const QString &folder, const QDateTime &now)
{
    const QDir dir(folder);
    const QString file = dir.filePath(QStringLiteral("data.bcs"));
    const QString pristine = dir.filePath(QStringLiteral("data.000"));
    SettingsFilePreparation result;

    if (QFileInfo::exists(file)) {
        if (!QFileInfo(file).isFile() || checkSettingsFile(file) == SettingsFileState::Damaged) {
            const QString aside = file + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
            if (!QFile::rename(file, aside)) {
                result.usable = false;
                result.message = QStringLiteral("Файл настроек data.bcs поврежден, и его не удалось заменить. "
                                                "Колокорд работает с начальными настройками, изменения не сохраняются.");
                return result;
            }
            result.message = QStringLiteral("Файл настроек data.bcs был поврежден. Он сохранен как «%1», "
                                            "настройки начаты заново.")
                                 .arg(QFileInfo(aside).fileName());
        } else {
            return result;  // usable, or held by another program: left alone
        }
    }

    const bool templateUsable = QFileInfo(pristine).isFile() && checkSettingsFile(pristine) == SettingsFileState::Usable;
    if ((templateUsable && copyWhole(pristine, file)) || writeTemplateTo(file)) {
        if (!templateUsable && result.message.isEmpty())
            result.message = QStringLiteral("Файл начальных настроек data.000 не найден или поврежден: "
                                            "настройки созданы заново.");
        return result;
    }
    result.usable = false;
    result.message = QStringLiteral("Не удалось создать файл настроек в папке «%1». "
                                    "Колокорд работает с начальными настройками, изменения не сохраняются.")
                         .arg(QDir::toNativeSeparators(folder));
    return result;
}

} // namespace kk
