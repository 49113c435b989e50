/*
 * Keeps the ordered scheme names and the active position in step with one folder's list file, and
 * hands clock tables out by signal. Loading filters the listed names, picks a position and goes
 * through activate(), as the arrows do, so the table is read from disk anew at each activation.
 * Editing changes the names in memory, writes the list and undoes the change if the write throws;
 * its signals follow a successful write. useFolder() only redirects the paths, so a load has to
 * follow it.
 */
#include "schemes/scheme_list.h"

#include "core/text_file.h"

#include <QDir>
#include <QFile>

namespace kk {

SchemeList::SchemeList(const ProgramFolder &folder, QObject *parent)
    : QObject(parent), m_schemeFolder(folder.schemeFolder(SchemeSource::Local))
{
}

void SchemeList::useFolder(const QString &folder, bool editable)
{
    m_schemeFolder = folder;
    m_editable = editable;
}

QString SchemeList::activeName() const
{
    return m_active >= 1 && m_active <= count() ? m_names.at(m_active - 1) : QString();
}

void SchemeList::load()
{
    m_names.clear();
    m_active = 0;
    m_loaded = 0;
    m_toldFailures.clear();

    SchemeListFile list;
    try {
        // A missing list file gives false without an exception: the names come out empty and
        // m_texts keeps the texts it had.
        if (readSchemeListFile(schemeListPath(folder()), list))
            m_texts = list.texts;
    } catch (const FileError &e) {
        list = {};
        tellReadFailure(QString::fromUtf8(e.what()));
    }
    m_names = usableSchemeNames(list);

    // Listeners get the new names before a scheme is active: during this signal activePosition()
    // and loadedPosition() are both 0.
    Q_EMIT listChanged();
    if (m_names.isEmpty()) {
        Q_EMIT emptied();
        return;
    }
    // The last scheme of that name, as the list box would find it; the first without one.
    const int reselected = static_cast<int>(m_names.lastIndexOf(m_reselect));
    // lastIndexOf counts from 0, positions from 1: with names A, B, A and A to reselect it returns
    // 2, so position 3; a name not listed gives -1 and position 1.
    m_loaded = m_reselect.isEmpty() || reselected < 0 ? 1 : reselected + 1;
    activate(m_loaded);
}

void SchemeList::clear()
{
    if (m_names.isEmpty() && m_active == 0)
        return;
    m_names.clear();
    m_active = 0;
    m_loaded = 0;
    Q_EMIT listChanged();
}

// The position moves before the file is read and stays moved when no table comes back; activated
// is emitted either way.
void SchemeList::activate(int position)
{
    if (position < 1 || position > count())
        return;
    m_active = position;
    const QString name = m_names.at(position - 1);
    const std::optional<ClockTable> table = readClockTable(name, true);
    Q_EMIT activated(name, table, position, count());
}

std::optional<ClockTable> SchemeList::readClockTable(const QString &name, bool tell)
{
    if (!isUsableSchemeName(name))
        return std::nullopt;
    try {
        ClockTable read;
        const QByteArray spelled1251 = schemeFilePath1251(folder(), name);
        // The Windows-1251 spelling is tried only when the first file does not exist; a file that
        // exists but cannot be read throws and ends the search.
        if (loadClockFile(schemeFilePath(folder(), name), read)
            || (!spelled1251.isEmpty() && loadClockFile(spelled1251, read)))
            return read;
        if (tell)
            Q_EMIT userMessage(QStringLiteral("Не найден файл схемы звонков «%1»")
                                   .arg(QDir::toNativeSeparators(schemeFilePath(folder(), name))),
                               MessageKind::Info);
    } catch (const FileError &e) {
        if (tell)
            tellReadFailure(QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

SchemeList::Outcome SchemeList::saveFields(const QString &name, SchemeFields fields)
{
    if (!m_editable || !m_names.contains(name))
        return {};
    normaliseForSave(fields);
    try {
        writeSchemeFile(schemeFilePath(folder(), name), fields);
    } catch (const FileError &e) {
        return {Change::Failed, QStringLiteral("Схема не сохранена. ") + QString::fromUtf8(e.what())};
    }
    return {Change::Done, {}};
}

bool SchemeList::readFields(const QString &name, SchemeFields &fields)
{
    try {
        return loadSchemeFields(schemeFilePath(folder(), name), fields);
    } catch (const FileError &e) {
        tellReadFailure(QString::fromUtf8(e.what()));
        return false;
    }
}

// The message text is the key, so the same sentence is told once until load() empties the set.
void SchemeList::tellReadFailure(const QString &message)
{
    // The list, the bell day's scheme and the editor read the same file within one load.
    if (m_toldFailures.contains(message))
        return;
    m_toldFailures.insert(message);
    Q_EMIT userMessage(message, MessageKind::Info);
}

void SchemeList::activateNext()
{
    if (m_names.isEmpty())
        return;
    // With three schemes, position 3 steps to 4, past the end, and wraps to 1.
    activate(m_active + 1 > count() ? 1 : m_active + 1);
}

void SchemeList::activatePrevious()
{
    if (m_names.isEmpty())
        return;
    activate(m_active - 1 < 1 ? count() : m_active - 1);
}

bool SchemeList::saveList(QString *error)
{
    try {
        writeSchemeListFile(schemeListPath(folder()), {m_texts, m_names});
        return true;
    } catch (const FileError &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
}

SchemeList::Outcome SchemeList::add(const QString &name)
{
    if (count() >= kMaxSchemes)
        return {Change::Full, QStringLiteral("Количество схем должно быть не более 10")};
    if (name.isEmpty())
        return {};
    if (m_names.contains(name))
        return {Change::Duplicate, QStringLiteral("Такая схема уже существует")};
    if (!isUsableSchemeName(name))
        return {Change::BadName,
                QStringLiteral("Название «%1» не подходит для файла схемы: в нем не должно быть символов "
                               "/ \\ : и оно не может состоять из одних точек")
                    .arg(name)};

    // The scheme's file first: a list that names a scheme without a file would be a broken list.
    const QString file = schemeFilePath(folder(), name);
    try {
        createNewSchemeFile(file);
    } catch (const FileError &e) {
        return {Change::Failed, QString::fromUtf8(e.what())};
    }
    m_names.append(name);
    QString error;
    if (!saveList(&error)) {
        m_names.removeLast();
        QFile::remove(file);
        return {Change::Failed, error};
    }
    Q_EMIT listChanged();
    return {Change::Done, {}};
}

SchemeList::Outcome SchemeList::remove(int index)
{
    if (index < 0 || index >= count())
        return {};
    const QString name = m_names.at(index);
    QStringList names = m_names;
    names.removeAt(index);
    // After the swap m_names is the shortened list that saveList() writes, and `names` holds the
    // old one, ready to be swapped back if the write fails.
    std::swap(names, m_names);
    QString error;
    if (!saveList(&error)) {
        std::swap(names, m_names);
        return {Change::Failed, error};
    }
    // Only once the list no longer names it; a file that cannot be deleted is left behind.
    QFile::remove(schemeFilePath(folder(), name));
    // Zero while listChanged runs, because the old position may now mean another scheme or lie
    // past the end; emptied() or activate(1) follows.
    m_active = 0;
    Q_EMIT listChanged();
    if (m_names.isEmpty())
        Q_EMIT emptied();
    else
        activate(1);
    return {Change::Done, {}};
}

SchemeList::Outcome SchemeList::move(int index, int step)
{
    const int other = index + step;
    if (index < 0 || index >= count() || other < 0 || other >= count() || (step != 1 && step != -1))
        return {};
    m_names.swapItemsAt(index, other);
    QString error;
    if (!saveList(&error)) {
        m_names.swapItemsAt(index, other);
        return {Change::Failed, error};
    }
    // Positions count from 1, indexes from 0: index 2 with step -1 gives other = 1, so active
    // position 3 becomes 2 and 2 becomes 3. The same scheme stays active, so activated is not
    // emitted.
    if (m_active == index + 1)
        m_active = other + 1;
    else if (m_active == other + 1)
        m_active = index + 1;
    Q_EMIT listChanged();
    return {Change::Done, {}};
}

} // namespace kk
