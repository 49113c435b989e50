#pragma once
// The settings window's list of bell schemes: the list with its menu (move up, move down, delete
// after a question), the field that adds a scheme, and "play in order". It edits the scheme list
// through SchemeList and says which scheme is selected; showing that scheme is the window's.

#include "core/user_message.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QToolButton;

namespace kk {

class ConfirmDialog;
class SchemeList;
class Settings;

// The schemes are the server's (server mode, or a downloaded list): nothing in them is edited.
bool schemesReadOnly(const Settings &settings, const SchemeList &schemes);

class SchemeListPanel : public QWidget
{
    Q_OBJECT
public:
    // `confirm` asks before a delete; it is the window's, and outlives the panel.
    SchemeListPanel(Settings &settings, SchemeList &schemes, ConfirmDialog &confirm, QWidget *parent);

    // Fills the list as the schemes stand, with the scheme the last load made active selected, as
    // a panel made before that load would show it. Called once whoever listens is connected.
    void showLoadedList();
    // Selects the scheme at `row` and says so, as a click would.
    void select(int row);
    // The bell schemes only: the add field and "play in order" are hidden.
    void setReduced(bool reduced);
    // Brings "play in order" in line with the settings, without storing anything.
    void showSettings();

Q_SIGNALS:
    // A scheme was selected, or clicked again: its file as saved is to be shown.
    void schemeSelected(const QString &name);
    // No scheme is left to show.
    void schemeCleared();
    // The list judged again what may be edited (a reload, an add or a move, the source switched):
    // whether a scheme is selected, and whether the schemes are the server's.
    void editingUpdated(bool schemeSelected, bool readOnly);
    // A sentence for the user, for the message window.
    void userMessage(const QString &text, kk::MessageKind kind);
    // A scheme was deleted and schemes remain: the bell day starts again on the active scheme.
    void bellDayRestartWanted();

private:
    void build();
    void connectControls();
    void showSchemes();
    void onSchemeActivated();
    void onSchemeSelected();
    void updateEditing();
    bool readOnly() const;
    void onAddClicked();
    void onDeleteTriggered();
    void onMoveTriggered(int step);

    Settings &m_settings;
    SchemeList &m_schemes;
    ConfirmDialog &m_confirm;
    // The row the panel's own list change selects next; -1 when the change came from elsewhere.
    int m_pendingRow = -1;
    // After a load from elsewhere, the scheme it makes active is the selected one.
    bool m_selectActiveNext = false;
    // The current row changed on this press: the click that ends it need not read the file again.
    bool m_rowJustChanged = false;

    QCheckBox *m_playInOrderCheck = nullptr;
    QListWidget *m_schemeList = nullptr;
    QMenu *m_schemeMenu = nullptr;
    QAction *m_moveUpAction = nullptr;
    QAction *m_moveDownAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QLineEdit *m_schemeNameEdit = nullptr;
    QToolButton *m_addSchemeButton = nullptr;
};

} // namespace kk
