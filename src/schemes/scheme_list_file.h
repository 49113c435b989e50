#pragma once
// The scheme list file "spisok.ini": the end-of-day and before-lessons texts, then up to ten
// scheme names in play order. Windows-1251, CR LF, always rewritten whole.

#include <QString>
#include <QStringList>

namespace kk {

inline const QString kListFileName = QStringLiteral("spisok.ini");
inline const QString kDefaultAfterLessons = QStringLiteral("Уроки закончились.");
inline const QString kDefaultBeforeLessons = QStringLiteral("Уроки еще не начались. Ожидайте.");
// The list file has room for this many names; whoever edits a list offers no more.
inline constexpr int kMaxListedSchemes = 10;

// The texts the strip shows under the scheme's name before and after the day's lessons. The list
// file carries a second text of each kind, which is kept and written back but never shown.
struct DayTexts
{
    QString afterLessons = kDefaultAfterLessons;
    QString afterLessonsKept = kDefaultAfterLessons;
    QString beforeLessons = kDefaultBeforeLessons;
    QString beforeLessonsKept = kDefaultBeforeLessons;

    bool operator==(const DayTexts &) const = default;
};

struct SchemeListFile
{
    DayTexts texts;
    QStringList names;

    bool operator==(const SchemeListFile &) const = default;
};

// Lines 1, 2, 4, 5 are the texts (an empty one gets its default), lines 3 and 6 are ignored,
// lines 7 to 16 are the names with empty lines skipped, later lines are ignored.
// Names come as written: the caller decides which of them may name a file.
SchemeListFile parseSchemeList(const QString &text);

// Why a list is not one the reader takes whole, to tell whoever keeps the file: a name line that
// cannot name a scheme of the folder, or a line past the last name line that is not blank, as
// «строка 9 «</div>» не может быть именем схемы»; empty when the whole list is read.
QString schemeListFault(const QString &text);

// The texts (defaults for empty ones), "---" after each pair, then one name a line; every
// line ends in CR LF.
QString formatSchemeList(const SchemeListFile &list);

// A name that can only be a file inside the scheme folder: not empty, no "/", "\\" or ":",
// not dots only, no control character (a line break would split the list file).
bool isPlainFileName(const QString &name);
// A plain name that is not "spisok" or "kalendar" (its file would be the folder's list file or
// calendar file) and that the Windows-1251 list file can hold unchanged.
bool isUsableSchemeName(const QString &name);
// The names of a list that can be schemes of its folder, in their order.
QStringList usableSchemeNames(const SchemeListFile &list);

// schemeFolder + "/spisok.ini"
QString schemeListPath(const QString &schemeFolder);

// Returns false, leaving `out` as it was, when the file does not exist; throws FileError when
// it cannot be read.
bool readSchemeListFile(const QString &path, SchemeListFile &out);
// Replaces the file atomically; throws FileError and leaves the old file whole on failure.
void writeSchemeListFile(const QString &path, const SchemeListFile &list);

} // namespace kk
