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

// SQLite's result codes for "another connection holds the file": not a fault of the file.
bool isBusy(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6");
}

SettingsFileState inspect(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check")))
        return isBusy(q.lastError()) ? SettingsFileState::Busy : SettingsFileState::Damaged;
    if (!q.next() || q.value(0).toString() != QLatin1String("ok"))
        return SettingsFileState::Damaged;
    if (!q.exec(QStringLiteral("SELECT count(*) FROM Setting WHERE id BETWEEN 1 AND 9 "
                               "AND typeof(set_1) IN ('null','text','integer','real') "
                               "AND typeof(set_2) IN ('null','text','integer','real') "
                               "AND typeof(set_3) IN ('null','text','integer','real') "
                               "AND typeof(set_4) IN ('null','text','integer','real')")))
        return isBusy(q.lastError()) ? SettingsFileState::Busy : SettingsFileState::Damaged;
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
        // Read-only, and never created: looking must not change the file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=200"));
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                           + QStringLiteral("?mode=ro"));
        if (db.open())
            state = inspect(db);
        else
            state = isBusy(db.lastError()) ? SettingsFileState::Busy : SettingsFileState::Damaged;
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
                result.message = QStringLiteral("Файл настроек data.bcs повреждён, и его не удалось заменить. "
                                                "Колокорд работает с начальными настройками, изменения не сохраняются.");
                return result;
            }
            result.message = QStringLiteral("Файл настроек data.bcs был повреждён. Он сохранён как «%1», "
                                            "настройки начаты заново.")
                                 .arg(QFileInfo(aside).fileName());
        } else {
            return result;  // usable, or held by another program: left alone
        }
    }

    const bool templateUsable = QFileInfo(pristine).isFile() && checkSettingsFile(pristine) == SettingsFileState::Usable;
    if ((templateUsable && copyWhole(pristine, file)) || writeTemplateTo(file)) {
        if (!templateUsable && result.message.isEmpty())
            result.message = QStringLiteral("Файл начальных настроек data.000 не найден или повреждён: "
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
