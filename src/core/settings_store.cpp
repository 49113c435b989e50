#include "core/settings_store.h"

#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <cmath>

namespace kk {

namespace {

// The GUI thread waits while the database is busy, so a lock held elsewhere may only
// delay a read or a write briefly before it counts as a failure.
constexpr int kBusyTimeoutMs = 200;

const char *const kTables[] = {"Setting"};
const char *const kColumns[] = {"set_1", "set_2", "set_3", "set_4"};

// Table and column names cannot be bound, so only these fixed names ever reach a statement;
// the caller's text is matched against them and never copied into SQL.
template <size_t N>
QString fixedName(const QString &name, const char *const (&allowed)[N])
{
    for (const char *candidate : allowed) {
        if (name == QLatin1String(candidate))
            return QString::fromLatin1(candidate);
    }
    return {};
}

bool toRowNumber(const QString &id, int *row)
{
    bool ok = false;
    *row = id.toInt(&ok, 10);
    return ok;
}

QString fallback(CellMode mode)
{
    return mode == CellMode::Number ? QStringLiteral("0") : QString();
}

[[noreturn]] void throwWriteError(const QString &detail)
{
    const QString message = QStringLiteral("Не удалось сохранить настройку: ") + detail;
    throw SettingsError(message.toStdString());
}

const QLocale &russianNumbers()
{
    static const QLocale locale = [] {
        QLocale l(QLocale::Russian, QLocale::Russia);
        l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        return l;
    }();
    return locale;
}

} // namespace

QString settingNumber(const QString &input)
{
    if (input.isEmpty())
        return QStringLiteral("0");
    QString text = input;
    text.replace(QLatin1Char('.'), QLatin1Char(','));

    const QLocale &locale = russianNumbers();
    bool ok = false;
    double value = locale.toDouble(text, &ok);
    // Infinity and NaN are no numbers a cell can hold.
    if (!ok || !std::isfinite(value))
        value = 0.0;
    if (value == 0.0)
        value = 0.0;  // no "-0"

    // Plain digits for the magnitudes a setting can have; the exponent form only where
    // plain digits would run long, as the general number format does.
    const double magnitude = std::fabs(value);
    if (value == 0.0 || (magnitude >= 1e-5 && magnitude < 1e15))
        return locale.toString(value, 'f', QLocale::FloatingPointShortest);
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

SettingsStore::SettingsStore()
{
    static std::atomic<int> counter{0};
    m_connection = QStringLiteral("kk_settings_%1").arg(counter.fetch_add(1) + 1);
}

SettingsStore::~SettingsStore()
{
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
}

void SettingsStore::prepare(const QString &folderPath)
{
    m_memory = false;
    const QDir folder(folderPath);
    const QString target = folder.filePath(QStringLiteral("data.bcs"));
    // QFile::copy never replaces an existing file and writes through a temporary file, so a
    // failed copy leaves no half database behind. Its failure is not an error: the reads
    // then give empty cells.
    if (!QFileInfo::exists(target))
        QFile::copy(folder.filePath(QStringLiteral("data.000")), target);

    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    m_path = QFileInfo(target).absoluteFilePath();
}

void SettingsStore::useMemory()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    m_memory = true;
    m_path = QStringLiteral(":memory:");
}

bool SettingsStore::ensureOpen(QString *error)
{
    if (m_memory) {
        if (!QSqlDatabase::contains(m_connection))
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            return true;
        db.setConnectOptions();
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open() || !fillSettingsTemplate(db, error)) {
            if (error && error->isEmpty())
                *error = db.lastError().text();
            db.close();
            return false;
        }
        return true;
    }
    if (m_path.isEmpty()) {
        *error = QStringLiteral("файл настроек не задан");
        return false;
    }
    if (!QSqlDatabase::contains(m_connection))
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (db.isOpen())
        return true;

    // Opened through a URI with mode=rw: SQLite would otherwise create an empty data.bcs
    // when the file is missing, and that empty file would then hide the template for good.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    db.setDatabaseName(QUrl::fromLocalFile(m_path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

QString SettingsStore::read(const QString &tableName, const QString &columnName, const QString &id, CellMode mode)
{
    const QString column = fixedName(columnName, kColumns);
    const QString table = fixedName(tableName, kTables);
    int row = 0;
    if (column.isEmpty() || table.isEmpty() || !toRowNumber(id, &row))
        return fallback(mode);

    QString error;
    if (!ensureOpen(&error))
        return fallback(mode);

    QString text;
    {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE id = :id").arg(column, table)))
            return fallback(mode);
        query.bindValue(QStringLiteral(":id"), row);
        if (!query.exec())
            return fallback(mode);
        if (query.next())
            text = query.value(0).toString();  // NULL reads as empty text
        else if (query.lastError().isValid())
            return fallback(mode);
        // A missing row leaves the text empty.
    }
    return mode == CellMode::Number ? settingNumber(text) : text;
}

QString SettingsStore::read(SettingCell c, CellMode mode)
{
    return read(QStringLiteral("Setting"), QString::fromLatin1(c.column), QString::number(c.id), mode);
}

void SettingsStore::write(const QString &tableName, const QString &columnName, const QString &id, const QString &value)
{
    const QString table = fixedName(tableName, kTables);
    const QString column = fixedName(columnName, kColumns);
    if (table.isEmpty() || column.isEmpty())
        throwWriteError(QStringLiteral("неизвестная ячейка %1.%2").arg(tableName, columnName));
    int row = 0;
    if (!toRowNumber(id, &row))
        throwWriteError(QStringLiteral("неверный номер строки «%1»").arg(id));

    QString error;
    if (!ensureOpen(&error))
        throwWriteError(error);

    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.prepare(QStringLiteral("UPDATE %1 SET %2 = :value WHERE id = :id").arg(table, column)))
        throwWriteError(query.lastError().text());
    // A null QString would be bound as SQL NULL; the cell holds text, so store it as such.
    query.bindValue(QStringLiteral(":value"), value.isNull() ? QString(QLatin1String("")) : value);
    query.bindValue(QStringLiteral(":id"), row);
    if (!query.exec())
        throwWriteError(query.lastError().text());
}

void SettingsStore::write(SettingCell c, const QString &value)
{
    write(QStringLiteral("Setting"), QString::fromLatin1(c.column), QString::number(c.id), value);
}

} // namespace kk
