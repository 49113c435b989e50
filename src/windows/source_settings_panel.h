#pragma once
// Where the bell schemes come from, as the settings window offers it: the choice of the server or
// the program folder, stored as it is clicked, and the server's address and port, checked as they are typed and
// stored when the window closes.

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace kk {

class Settings;

class SourceSettingsPanel : public QWidget
{
    Q_OBJECT
public:
    SourceSettingsPanel(Settings &settings, QWidget *parent);

    // Brings the choice and the server fields in line with the settings, without storing anything.
    void showSettings();
    // Stores the server fields when they were changed. A value the next start would drop is not
    // stored: false, the field at fault focused and its problem shown, so that the window stays.
    bool storeServerFields();

private:
    void showSource();
    void showServerFields();
    bool checkServerFields();

    Settings &m_settings;
    QGroupBox *m_serverGroup = nullptr;
    QLineEdit *m_serverAddressEdit = nullptr;
    QLabel *m_serverAddressProblem = nullptr;
    QLineEdit *m_serverPortEdit = nullptr;
    QLabel *m_serverPortProblem = nullptr;
    QGroupBox *m_sourceGroup = nullptr;
    QRadioButton *m_serverRadio = nullptr;
    QRadioButton *m_localRadio = nullptr;
};

} // namespace kk
