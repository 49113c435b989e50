// The settings window's choice of the strip's text colour.
#include "windows/text_colour_panel.h"

#include "core/settings.h"
#include "windows/settings_controls.h"

#include <QHBoxLayout>
#include <QRadioButton>

namespace kk {

// The radio buttons listen to clicked, which setChecked does not emit, so showing a setting never
// stores it again.
TextColourPanel::TextColourPanel(Settings &settings, QWidget *parent)
    : QGroupBox(QStringLiteral("Цвет текста на панели задач"), parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("textColourGroup"));
    m_whiteTextRadio = namedRadio(this, "whiteTextRadio", QStringLiteral("Белый"));
    m_blackTextRadio = namedRadio(this, "blackTextRadio", QStringLiteral("Черный"));
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_whiteTextRadio);
    layout->addWidget(m_blackTextRadio);

    Settings &s = m_settings;
    // A change made elsewhere reaches the buttons through this signal; the panel keeps no colour
    // of its own.
    connect(&s, &Settings::changed, this, &TextColourPanel::showSettings);
    connect(m_whiteTextRadio, &QRadioButton::clicked, &s, [&s] { s.setTextColour(TextColour::White); });
    connect(m_blackTextRadio, &QRadioButton::clicked, &s, [&s] { s.setTextColour(TextColour::Black); });
    // Neither button is checked until this first call.
    showSettings();
}

// Both buttons share one parent, so checking one unchecks the other.
void TextColourPanel::showSettings()
{
    (m_settings.values().textColour == TextColour::White ? m_whiteTextRadio : m_blackTextRadio)->setChecked(true);
}

} // namespace kk
