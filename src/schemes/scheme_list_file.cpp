#include "schemes/scheme_list_file.h"

#include "core/text_file.h"

#include <QByteArray>

#include <algorithm>

#include <utility>

namespace kk {

namespace {

constexpr int kFirstNameLine = 7;
// Sixteen lines of texts and names; anything past this much is text no reader looks at.
constexpr qint64 kMaxListFileBytes = 64 * 1024;
constexpr int kLastNameLine = 16;
const QString kSeparator = QStringLiteral("---");
const QString kLineEnd = QStringLiteral("\r\n");

QString orDefault(const QString &text, const QString &fallback)
{
    return text.isEmpty() ? fallback : text;
}

// Line `number` (1-based); a line past the end reads as empty.
QString lineAt(const QStringList &lines, int number)
{
    return number <= lines.size() ? lines.at(number - 1) : QString();
}

} // namespace

SchemeListFile parseSchemeList(const QString &text)
{
    const QStringList lines = splitLines(text);
    SchemeListFile list;
    list.texts.afterLessons = orDefault(lineAt(lines, 1), kDefaultAfterLessons);
    list.texts.afterLessonsKept = orDefault(lineAt(lines, 2), kDefaultAfterLessons);
    list.texts.beforeLessons = orDefault(lineAt(lines, 4), kDefaultBeforeLessons);
    list.texts.beforeLessonsKept = orDefault(lineAt(lines, 5), kDefaultBeforeLessons);
    for (int number = kFirstNameLine; number <= kLastNameLine; ++number) {
        const QString name = lineAt(lines, number);
        // A blank line among the names is skipped and later names move up, so a position in the
        // list need not match a file line.
        if (!name.isEmpty())
            list.names.append(name);
    }
    return list;
}

QString schemeListFault(const QString &text)
{
    const QStringList lines = splitLines(text);
    const auto quoted = [](const QString &line) { return line.size() > 60 ? line.left(60) + u'…' : line; };
    for (int number = kFirstNameLine; number <= std::min<int>(kLastNameLine, static_cast<int>(lines.size())); ++number) {
        const QString &name = lines.at(number - 1);
        if (!name.isEmpty() && !isUsableSchemeName(name))
            return QStringLiteral("строка %1 «%2» не может быть именем схемы").arg(number).arg(quoted(name));
    }
    for (int number = kLastNameLine + 1; number <= lines.size(); ++number) {
        if (!lines.at(number - 1).trimmed().isEmpty()) {
            // The line's own text last: a "%3" in it must stay as written.
            return QStringLiteral("строка %1 лишняя (в списке не больше %2 схем): «%3»")
                .arg(number)
                .arg(kLastNameLine - kFirstNameLine + 1)
                .arg(quoted(lines.at(number - 1)));
        }
    }
    return {};
}

QString formatSchemeList(const SchemeListFile &list)
{
    QStringList lines = {
        orDefault(list.texts.afterLessons, kDefaultAfterLessons),
        orDefault(list.texts.afterLessonsKept, kDefaultAfterLessons),
        kSeparator,
        orDefault(list.texts.beforeLessons, kDefaultBeforeLessons),
        orDefault(list.texts.beforeLessonsKept, kDefaultBeforeLessons),
        kSeparator,
    };
    lines += list.names;
    QString text;
    for (const QString &line : std::as_const(lines))
        text += line + kLineEnd;
    return text;
}

bool isPlainFileName(const QString &name)
{
    // Stays true only while each character so far is a dot: ".." is refused, ".a" passes.
    bool onlyDots = true;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            return false;
        onlyDots = onlyDots && c == u'.';
    }
    return !onlyDots;  // also false for the empty name
}

// The encoding test matters because the list file stores names in Windows-1251; a name outside it
// would not read back the same.
bool isUsableSchemeName(const QString &name)
{
    // Their files would be the list's and the calendar's own.
    return isPlainFileName(name) && name != QStringLiteral("spisok") && name != QStringLiteral("kalendar")
        && fitsIn1251(name);
}

QStringList usableSchemeNames(const SchemeListFile &list)
{
    QStringList names;
    for (const QString &name : list.names) {
        // A name that cannot be a file of the scheme folder never becomes a path.
        if (isUsableSchemeName(name))
            names.append(name);
    }
    return names;
}

QString schemeListPath(const QString &schemeFolder)
{
    return schemeFolder + u'/' + kListFileName;
}

bool readSchemeListFile(const QString &path, SchemeListFile &out)
{
    QByteArray bytes;
    if (!readFileBytes(path, bytes, kMaxListFileBytes))
        return false;
    // `out` is assigned only after a successful read, so a missing file or an exception leaves it
    // untouched.
    out = parseSchemeList(decode1251(bytes));
    return true;
}

void writeSchemeListFile(const QString &path, const SchemeListFile &list)
{
    writeFileAtomic(path, encode1251(formatSchemeList(list)));
}

} // namespace kk
