#pragma once
// Publishing a school's bell files from the control room: the scheme list and each scheme's week
// are checked by the clients' own reader, written byte for byte as the client's editor writes
// them (atomically, new files before the list), recorded in the audit log and counted in the
// school's content revision.

#include "audit_log.h"

#include "schemes/scheme_file.h"
#include "schemes/scheme_list_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace kks {

struct AdminAccount;

inline const QString kRevisionFile = QStringLiteral("zvonok/revision");

// Whether `account` may edit the content of `school`. The server serves one school today and it
// has no id of its own (nullopt), so every administrator may; this is the one place to tighten
// once a server carries several schools.
bool mayEditSchool(const AdminAccount &account, const std::optional<int> &school);

// Who publishes, for the audit log.
struct Publisher
{
    QString name;
    std::optional<int> school;
    QString address;
    QDateTime at;  // UTC
};

// What became of a change: done, or refused with a Russian sentence for the page.
struct Published
{
    bool done = false;
    QString message;
};

// The file bytes of a scheme as the client's editor saves it: normalised, Windows-1251, CR LF.
QByteArray schemeFileBytes(kk::SchemeFields fields);
// Why the clients would call these scheme bytes broken (the reader's words), else a field the
// client's editor never writes (a value none of its boxes offers); empty when neither.
QString schemeBytesFault(const QByteArray &bytes);

// The week form's boxes: per weekday d (1 = Monday) the first lesson's start "h<d>" and "m<d>",
// per lesson r (1..10) its length "l<d>_<r>" and break "b<d>_<r>"; a box not sent is blank.
using FormBox = std::function<QString(const QString &key)>;
QString formKey(char box, int day, int lesson = 0);
// The scheme the client's editor makes of these boxes, every derived time worked out as it does.
// A value no box offers is kept as sent, for the reader to judge.
kk::SchemeFields schemeFromForm(const FormBox &box);

// One school's content folder. Thread-safe: the server's workers share it.
class SchoolContent
{
public:
    SchoolContent(QString contentFolder, AuditLog &audit);

    QString folder() const { return m_folder; }

    // The scheme list as the clients read it; the defaults when there is no file.
    kk::SchemeListFile list() const;
    // The fields of a listed scheme; nothing for a name the list does not hold or no file.
    std::optional<kk::SchemeFields> scheme(const QString &name) const;
    // The content revision: the number in zvonok/revision, 0 without one.
    quint64 revision() const;

    Published setTexts(const Publisher &who, const kk::DayTexts &texts);
    Published addScheme(const Publisher &who, const QString &name);
    Published renameScheme(const Publisher &who, const QString &from, const QString &to);
    // step -1 moves the scheme up the list, +1 down.
    Published moveScheme(const Publisher &who, const QString &name, int step);
    Published deleteScheme(const Publisher &who, const QString &name);
    Published saveScheme(const Publisher &who, const QString &name, const kk::SchemeFields &fields);

private:
    // A file to replace (bytes) or remove (nullopt), relative to the content folder.
    struct Step
    {
        QString file;
        std::optional<QByteArray> bytes;
    };
    Published publish(const Publisher &who, const std::vector<Step> &steps);
    std::optional<QByteArray> read(const QString &file) const;
    kk::SchemeListFile listLocked() const;
    std::optional<Published> listStep(const kk::SchemeListFile &list, std::vector<Step> &steps) const;
    QString refusedName(const QStringList &names, const QString &name) const;

    const QString m_folder;
    AuditLog &m_audit;
    mutable std::mutex m_mutex;  // one change at a time, and no read half-way through one
};

} // namespace kks
