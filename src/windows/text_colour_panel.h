#pragma once
// The strip's text colour, white or black, as the settings window offers it: shows the setting and
// stores the user's choice through Settings.

#include <QGroupBox>

class QRadioButton;

namespace kk {

class Settings;

class TextColourPanel : public QGroupBox
{
    Q_OBJECT
public:
    TextColourPanel(Settings &settings, QWidget *parent);

    // Checks the colour the settings hold, without storing anything.
    void showSettings();

private:
    Settings &m_settings;
    QRadioButton *m_whiteTextRadio = nullptr;
    QRadioButton *m_blackTextRadio = nullptr;
};

} // namespace kk
