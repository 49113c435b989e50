#pragma once
// The scheme list: up to ten bell schemes in play order, read from the list file of the scheme
// folder, and which of them is active. It owns the list and its file; the bell day receives the
// active scheme's clock table from here, and the settings window edits the list through here.

#include "core/program_folder.h"
#include "core/user_message.h"
#include "schemes/scheme_file.h"
#include "schemes/scheme_list_file.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kk {

class SchemeList : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxSchemes = kMaxListedSchemes;

    explicit SchemeList(const ProgramFolder &folder, QObject *parent = nullptr);

    // The folder the list and its schemes are read from, as the server link hands it: the local
    // schemes, editable, until then; the downloaded copies cannot be edited.
    void useFolder(const QString &folder, bool editable);
    QString folder() const { return m_schemeFolder; }
    bool isEditable() const { return m_editable; }

    const QStringList &names() const { return m_names; }
    int count() const { return static_cast<int>(m_names.size()); }
    const DayTexts &dayTexts() const { return m_texts; }
    // 1-based position of the active scheme; 0 while the list is empty.
    int activePosition() const { return m_active; }
    // 1-based position the last load made active, whatever the arrows did since: the scheme a
    // settings window made later shows selected, as one made before would; 0 when none.
    int loadedPosition() const { return m_loaded; }
    QString activeName() const;

    // The scheme the next load selects, by name; empty selects the first.
    void setReselectName(const QString &name) { m_reselect = name; }

    // Reads the list file of the scheme folder: its texts and up to ten names (names that could
    // not be file names of the folder are left out). An empty list emits emptied(); otherwise the
    // scheme named by setReselectName (else the first) becomes active.
    void load();
    // Forgets the names and the active scheme (a switch to server mode, before the server's list
    // arrives), so that no window offers a scheme of the other source.
    void clear();
    // Makes the scheme at `position` the active one and hands its clock table on.
    void activate(int position);
    // The clock table of the scheme `name` of the folder, read as the active scheme's is (under its
    // name in UTF-8 or in Windows-1251); nothing when the name cannot be a scheme of the folder or
    // its file is missing or unreadable. With `tell` that is said, an unreadable file once a load.
    std::optional<ClockTable> readClockTable(const QString &name, bool tell);
    // Reads the fields of the scheme `name` for the editor; false, leaving `fields` as they were,
    // when its file is missing or cannot be read. Every reader of a scheme file goes through the
    // list, so that a file that cannot be read is told once a load however many windows read it.
    bool readFields(const QString &name, SchemeFields &fields);
    // The arrows and "play in order": the next or the previous scheme, wrapping at the ends.
    void activateNext();
    void activatePrevious();

    // Editing (local mode). Each keeps the list file in step; a refused change leaves the list and
    // the files as they were and says why in a sentence for the user.
    enum class Change { Done, Nothing, Duplicate, Full, BadName, Failed };
    struct Outcome
    {
        Change change = Change::Nothing;
        QString message;
    };
    // Appends `name` and creates its blank scheme file.
    Outcome add(const QString &name);
    // Deletes the scheme at `index` (0-based) and its file; if schemes remain, the first becomes
    // active.
    Outcome remove(int index);
    // Writes the editor's `fields` as the file of the listed scheme `name`, normalised as saved;
    // nothing for a name the list does not hold or a list that cannot be edited. On failure the
    // old file stays whole.
    Outcome saveFields(const QString &name, SchemeFields fields);
    // Swaps the scheme at `index` with its neighbour `step` (-1 or +1) away. The active scheme
    // stays the one it was; its position follows it.
    Outcome move(int index, int step);

Q_SIGNALS:
    // The list holds no scheme after a load or a delete: no scheme runs.
    void emptied();
    // The names changed (load, clear, add, delete, move).
    void listChanged();
    // A scheme became active. Without a table its file is missing and the times of the scheme
    // before stay in use.
    void activated(const QString &name, const std::optional<kk::ClockTable> &table, int position, int count);
    // A file could not be read, or the active scheme's file is not there (under its name in
    // UTF-8 or in Windows-1251): a Russian sentence for the user.
    void userMessage(const QString &text, kk::MessageKind kind);

private:
    void tellReadFailure(const QString &message);
    bool saveList(QString *error);

    QString m_schemeFolder;
    bool m_editable = true;
    QStringList m_names;
    DayTexts m_texts;
    int m_active = 0;
    int m_loaded = 0;
    QString m_reselect;
    QSet<QString> m_toldFailures;  // read failures told since the last load
};

} // namespace kk
