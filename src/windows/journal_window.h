#pragma once
// The ring journal window: a chosen day's entries as a table in time order, misses highlighted,
// and a copy of the table as HTML and as plain text. It asks for a day and shows what it is given;
// the journal is read elsewhere.

#include "bells/ring_journal.h"
#include "core/user_message.h"

#include <QDate>
#include <QWidget>

class QDateEdit;
class QLabel;
class QTableWidget;

namespace kk {

class JournalWindow : public QWidget
{
    Q_OBJECT
public:
    explicit JournalWindow(QWidget *parent = nullptr);

    // Shows `entries` as the journal of `date` (and sets the date field quietly), in time order by
    // the school's clock; `offsetSecs` is the school's offset, which moves lines an earlier
    // version dated by the computer's clock. While the window is closed it takes the size its
    // columns need, within its screen.
    void showDay(QDate date, const QList<JournalEntry> &entries, qint64 offsetSecs = 0);
    QDate date() const;

    // What the table shows, for tests.
    int rows() const;
    QString cellText(int row, int column) const;
    bool rowMarkedAsMiss(int row) const;

Q_SIGNALS:
    // The user chose another day.
    void dayWanted(QDate date);
    // A copy could not be placed on the clipboard: a sentence for the user.
    void userMessage(const QString &text, kk::MessageKind kind);

private:
    void copy();
    // The size at which every column is whole, as far as the screen allows.
    void fitToColumns();
    // The window's least size keeps the table's columns inside it.
    void keepColumnsInside();
    // The time, what was due and the outcome, each as wide as its longest text.
    int wholeColumnsWidth() const;

    QDateEdit *m_date = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_empty = nullptr;
    QList<JournalEntry> m_entries;
};

} // namespace kk
