// Publishing a school's bell files: each change is checked, written and recorded here.

#include "publish.h"

#include "admin_store.h"

#include "bells/bell_clock.h"
#include "core/text_file.h"
#include "schemes/scheme_editing.h"

#include <QFile>

#include <algorithm>

namespace kks {

namespace {

constexpr qint64 kMaxReadBytes = 64 * 1024;  // the clients read no more of a scheme or the list

const QString kSchemeFolder = QStringLiteral("zvonok");

QString schemeFile(const QString &name)
{
    return kSchemeFolder + u'/' + name + QStringLiteral(".ini");
}

QString listFile()
{
    return kSchemeFolder + u'/' + kk::kListFileName;
}

bool isBlankField(const QString &field)
{
    return field.isEmpty() || field == kk::kBlankItem;
}

Published refused(const QString &message)
{
    return {false, message};
}

} // namespace

bool mayEditSchool(const AdminAccount &account, const std::optional<int> &school)
{
    return !account.school || !school || *account.school == *school;
}

QByteArray schemeFileBytes(kk::SchemeFields fields)
{
    kk::normaliseForSave(fields);
    return kk::encode1251(kk::formatSchemeFields(fields));
}

QString schemeBytesFault(const QByteArray &bytes)
{
    const QString text = kk::decode1251(bytes);
    const QString fault = kk::schemeFault(kk::readClockTable(text));
    if (!fault.isEmpty())
        return fault;
    // The reader takes what the editor never writes (a length of 17, a minute of 07, a field with
    // a ":" in it that shifts the rest): the clients would ring it, but no one could edit it.
    const kk::SchemeFields fields = kk::readSchemeFields(text);
    for (int day = 1; day <= 7; ++day) {
        for (int row = 1; row <= kk::kLessonRows; ++row) {
            for (int column = kk::ColStartHour; column <= kk::ColBreak; ++column) {
                const QString &field = fields(row, kk::schemeField(day, column));
                if (!isBlankField(field) && !kk::gridItems(column).contains(field))
                    return QStringLiteral("%1, урок %2: значения «%3» нет среди значений редактора схем")
                        .arg(kk::weekdayName(day).toLower())
                        .arg(row)
                        .arg(field.left(20));
            }
        }
    }
    return {};
}

QString formKey(char box, int day, int lesson)
{
    QString key = QLatin1Char(box) + QString::number(day);
    if (lesson > 0)
        key += u'_' + QString::number(lesson);
    return key;
}

kk::SchemeFields schemeFromForm(const FormBox &box)
{
    const auto value = [&box](const QString &key) {
        const QString text = box(key).trimmed();
        return text.isEmpty() ? kk::kBlankItem : text;
    };
    kk::SchemeFields fields;
    fields.fill(kk::kBlankItem);
    for (int day = 1; day <= 7; ++day) {
        kk::DayPage page = kk::blankPage();
        page(1, kk::ColStartHour) = value(formKey('h', day));
        page(1, kk::ColStartMinute) = value(formKey('m', day));
        for (int row = 1; row <= kk::kLessonRows; ++row) {
            page(row, kk::ColLength) = value(formKey('l', day, row));
            page(row, kk::ColBreak) = value(formKey('b', day, row));
        }
        kk::recomputePage(page);
        kk::storePage(fields, day, page);
    }
    return fields;
}

SchoolContent::SchoolContent(QString contentFolder, AuditLog &audit) : m_folder(std::move(contentFolder)), m_audit(audit)
{
}

std::optional<QByteArray> SchoolContent::read(const QString &file) const
{
    QByteArray bytes;
    try {
        if (!kk::readFileBytes(m_folder + u'/' + file, bytes, kMaxReadBytes))
            return std::nullopt;
    } catch (const kk::FileError &) {
        return std::nullopt;
    }
    return bytes;
}

kk::SchemeListFile SchoolContent::listLocked() const
{
    kk::SchemeListFile list;
    if (const std::optional<QByteArray> bytes = read(listFile()))
        list = kk::parseSchemeList(kk::decode1251(*bytes));
    // A name that cannot be a file of the folder is never offered, so never becomes a path.
    list.names = kk::usableSchemeNames(list);
    return list;
}

kk::SchemeListFile SchoolContent::list() const
{
    std::lock_guard lock(m_mutex);
    return listLocked();
}

std::optional<kk::SchemeFields> SchoolContent::scheme(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    if (!listLocked().names.contains(name))
        return std::nullopt;
    const std::optional<QByteArray> bytes = read(schemeFile(name));
    if (!bytes)
        return std::nullopt;
    return kk::readSchemeFields(kk::decode1251(*bytes));
}

quint64 SchoolContent::revision() const
{
    const std::optional<QByteArray> bytes = read(kRevisionFile);
    return bytes ? bytes->trimmed().toULongLong() : 0;
}

// The list's bytes as the next step, unless the clients' reader would refuse them.
std::optional<Published> SchoolContent::listStep(const kk::SchemeListFile &list, std::vector<Step> &steps) const
{
    const QByteArray bytes = kk::encode1251(kk::formatSchemeList(list));
    const QString fault = kk::schemeListFault(kk::decode1251(bytes));
    if (!fault.isEmpty())
        return refused(QStringLiteral("Список схем не опубликован: клиенты сочли бы его испорченным (%1).").arg(fault));
    steps.push_back({listFile(), bytes});
    return std::nullopt;
}

QString SchoolContent::refusedName(const QStringList &names, const QString &name) const
{
    if (name.isEmpty())
        return QStringLiteral("Введите название схемы.");
    if (names.contains(name))
        return QStringLiteral("Схема «%1» уже есть в списке.").arg(name);
    if (!kk::isUsableSchemeName(name))
        return QStringLiteral("Название «%1» не подходит для файла схемы: в нем не должно быть символов / \\ : "
                              "и букв, которых нет в кодировке файлов схем, оно не может состоять из одних точек "
                              "и совпадать с именем файла списка или календаря.")
            .arg(name);
    return {};
}

Published SchoolContent::setTexts(const Publisher &who, const kk::DayTexts &texts)
{
    // A line break inside a text would shift every line after it in the list file.
    for (const QString *text : {&texts.afterLessons, &texts.afterLessonsKept, &texts.beforeLessons,
                                &texts.beforeLessonsKept}) {
        if (std::any_of(text->begin(), text->end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
            return refused(QStringLiteral("Текст не может занимать несколько строк."));
    }
    std::lock_guard lock(m_mutex);
    kk::SchemeListFile list = listLocked();
    list.texts = texts;
    std::vector<Step> steps;
    if (const std::optional<Published> no = listStep(list, steps))
        return *no;
    return publish(who, steps);
}

Published SchoolContent::addScheme(const Publisher &who, const QString &name)
{
    std::lock_guard lock(m_mutex);
    kk::SchemeListFile list = listLocked();
    if (list.names.size() >= kk::kMaxListedSchemes)
        return refused(QStringLiteral("В списке уже %1 схем, больше нельзя.").arg(kk::kMaxListedSchemes));
    if (const QString why = refusedName(list.names, name); !why.isEmpty())
        return refused(why);
    list.names.append(name);
    // The new scheme's file before the list: a list naming a missing file would be a broken list.
    std::vector<Step> steps{{schemeFile(name), kk::encode1251(kk::newSchemeText())}};
    if (const std::optional<Published> no = listStep(list, steps))
        return *no;
    return publish(who, steps);
}

Published SchoolContent::renameScheme(const Publisher &who, const QString &from, const QString &to)
{
    std::lock_guard lock(m_mutex);
    kk::SchemeListFile list = listLocked();
    const qsizetype at = list.names.indexOf(from);
    if (at < 0)
        return refused(QStringLiteral("Схемы «%1» нет в списке.").arg(from));
    if (from == to)
        return {true, {}};
    if (const QString why = refusedName(list.names, to); !why.isEmpty())
        return refused(why);
    const std::optional<QByteArray> bytes = read(schemeFile(from));
    list.names[at] = to;
    // The file under its new name, then the list, and only then the old file goes.
    std::vector<Step> steps{{schemeFile(to), bytes.value_or(kk::encode1251(kk::newSchemeText()))}};
    if (const std::optional<Published> no = listStep(list, steps))
        return *no;
    steps.push_back({schemeFile(from), std::nullopt});
    return publish(who, steps);
}

Published SchoolContent::moveScheme(const Publisher &who, const QString &name, int step)
{
    std::lock_guard lock(m_mutex);
    kk::SchemeListFile list = listLocked();
    const qsizetype at = list.names.indexOf(name);
    if (at < 0)
        return refused(QStringLiteral("Схемы «%1» нет в списке.").arg(name));
    const qsizetype to = at + step;
    if (to < 0 || to >= list.names.size())
        return {true, {}};
    list.names.swapItemsAt(at, to);
    std::vector<Step> steps;
    if (const std::optional<Published> no = listStep(list, steps))
        return *no;
    return publish(who, steps);
}

Published SchoolContent::deleteScheme(const Publisher &who, const QString &name)
{
    std::lock_guard lock(m_mutex);
    kk::SchemeListFile list = listLocked();
    if (!list.names.removeOne(name))
        return refused(QStringLiteral("Схемы «%1» нет в списке.").arg(name));
    // The list first: a file the list no longer names is harmless, a named file that is gone is not.
    std::vector<Step> steps;
    if (const std::optional<Published> no = listStep(list, steps))
        return *no;
    steps.push_back({schemeFile(name), std::nullopt});
    return publish(who, steps);
}

Published SchoolContent::saveScheme(const Publisher &who, const QString &name, const kk::SchemeFields &fields)
{
    std::lock_guard lock(m_mutex);
    if (!listLocked().names.contains(name))
        return refused(QStringLiteral("Схемы «%1» нет в списке.").arg(name));
    const QByteArray bytes = schemeFileBytes(fields);
    if (const QString fault = schemeBytesFault(bytes); !fault.isEmpty())
        return refused(QStringLiteral("Схема «%1» не опубликована: %2.").arg(name, fault));
    return publish(who, {{schemeFile(name), bytes}});
}

Published SchoolContent::publish(const Publisher &who, const std::vector<Step> &steps)
{
    struct Done
    {
        QString file;
        std::optional<QByteArray> before;
        std::optional<QByteArray> after;
    };
    std::vector<Done> done;
    // Puts back what the steps before a failed one changed, newest first, so the folder stays as
    // the clients last saw it.
    const auto undo = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            const QString path = m_folder + u'/' + it->file;
            try {
                if (it->before)
                    kk::writeFileAtomic(path, *it->before);
                else
                    QFile::remove(path);
            } catch (const kk::FileError &) {
            }
        }
    };
    for (const Step &step : steps) {
        const std::optional<QByteArray> before = read(step.file);
        if (before == step.bytes)
            continue;
        const QString path = m_folder + u'/' + step.file;
        try {
            if (step.bytes)
                kk::writeFileAtomic(path, *step.bytes);
            else if (before && !QFile::remove(path))
                throw kk::FileError(QStringLiteral("Файл «%1» не удалось удалить.").arg(step.file).toStdString());
        } catch (const kk::FileError &e) {
            // Only removing a renamed or deleted scheme's old file comes after the list: the list
            // no longer names it, so the change stands and the stray file troubles no client.
            if (!step.bytes && &step == &steps.back())
                break;
            undo();
            return refused(QStringLiteral("Изменение не опубликовано: %1").arg(QString::fromUtf8(e.what())));
        }
        done.push_back({step.file, before, step.bytes});
    }
    if (done.empty())
        return {true, {}};
    for (const Done &d : done)
        m_audit.recordFileChange(who.name, who.school, d.file, d.before, d.after, who.address, who.at);
    // The revision last, once the files are all in place: whoever sees it changed finds them new.
    try {
        kk::writeFileAtomic(m_folder + u'/' + kRevisionFile,
                            QByteArray::number(revision() + 1) + QByteArrayLiteral("\r\n"));
    } catch (const kk::FileError &e) {
        return {true, QStringLiteral("Изменение опубликовано, но номер версии не записан: %1")
                          .arg(QString::fromUtf8(e.what()))};
    }
    return {true, {}};
}

} // namespace kks
