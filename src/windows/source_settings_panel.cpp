// The scheme source and the server fields of the settings window, side by side.
#include "windows/source_settings_panel.h"

#include "core/server_address.h"
#include "core/settings.h"
#include "windows/settings_controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kk {

SourceSettingsPanel::SourceSettingsPanel(Settings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("sourceSettingsPanel"));

    m_serverGroup = new QGroupBox(QStringLiteral("Сервер"), this);
    m_serverGroup->setObjectName(QStringLiteral("serverGroup"));
    m_serverAddressEdit = new QLineEdit(m_serverGroup);
    // The address the server listens on, as the district gives it out.
    m_serverAddressEdit->setPlaceholderText(QStringLiteral("192.168.1.10"));
    m_serverAddressEdit->setObjectName(QStringLiteral("serverAddressEdit"));
    m_serverAddressProblem = new QLabel(m_serverGroup);
    m_serverAddressProblem->setObjectName(QStringLiteral("serverAddressProblem"));
    m_serverPortEdit = new QLineEdit(m_serverGroup);
    m_serverPortEdit->setObjectName(QStringLiteral("serverPortEdit"));
    m_serverPortProblem = new QLabel(m_serverGroup);
    m_serverPortProblem->setObjectName(QStringLiteral("serverPortProblem"));
    for (QLabel *problem : {m_serverAddressProblem, m_serverPortProblem})
        problem->setStyleSheet(QStringLiteral("color: #c00000;"));
    auto *form = new QGridLayout(m_serverGroup);
    form->addWidget(new QLabel(QStringLiteral("Адрес"), m_serverGroup), 0, 0);
    form->addWidget(m_serverAddressEdit, 0, 1);
    form->addWidget(m_serverAddressProblem, 0, 2);
    form->addWidget(new QLabel(QStringLiteral("Порт"), m_serverGroup), 1, 0);
    form->addWidget(m_serverPortEdit, 1, 1);
    form->addWidget(m_serverPortProblem, 1, 2);

    m_sourceGroup = new QGroupBox(QStringLiteral("Загружать расписание"), this);
    m_sourceGroup->setObjectName(QStringLiteral("sourceGroup"));
    // Two choices said in words, one under the other beside the address and the port; the radio
    // buttons of one group exclude each other.
    m_serverRadio = namedRadio(m_sourceGroup, "sourceServerRadio", QStringLiteral("С сервера"));
    m_localRadio = namedRadio(m_sourceGroup, "sourceLocalRadio", QStringLiteral("Локально"));
    auto *sourceColumn = new QVBoxLayout(m_sourceGroup);
    sourceColumn->addWidget(m_serverRadio);
    sourceColumn->addWidget(m_localRadio);

    // The address takes the room the choice leaves.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_serverGroup, 1);
    layout->addWidget(m_sourceGroup);

    Settings &s = m_settings;
    connect(&s, &Settings::changed, this, [this](SettingKey key) {
        showSource();
        // Only a stored change replaces the fields: what the user is typing stays.
        if (key == SettingKey::ServerAddress || key == SettingKey::ServerPort)
            showServerFields();
    });
    connect(m_serverAddressEdit, &QLineEdit::textEdited, this, &SourceSettingsPanel::checkServerFields);
    connect(m_serverPortEdit, &QLineEdit::textEdited, this, &SourceSettingsPanel::checkServerFields);
    // Clicks only: what showSource() sets is no choice of the user's.
    connect(m_serverRadio, &QRadioButton::clicked, &s, [&s] { s.setSource(SchemeSource::Server); });
    connect(m_localRadio, &QRadioButton::clicked, &s, [&s] { s.setSource(SchemeSource::Local); });
    showSettings();
}

void SourceSettingsPanel::showSettings()
{
    showSource();
    showServerFields();
}

void SourceSettingsPanel::showSource()
{
    const bool local = m_settings.values().source == SchemeSource::Local;
    quietly(local ? m_localRadio : m_serverRadio, [](QRadioButton *b) { b->setChecked(true); });
}

void SourceSettingsPanel::showServerFields()
{
    const SettingValues &v = m_settings.values();
    m_serverAddressEdit->setText(v.serverAddress);
    m_serverPortEdit->setText(v.serverPort);
    checkServerFields();
}

bool SourceSettingsPanel::checkServerFields()
{
    const QString address = m_serverAddressEdit->text();
    const QString port = m_serverPortEdit->text();
    // Empty fields are allowed: no server is set up yet.
    const bool addressOk = address.isEmpty() || isServerAddress(address);
    const bool portOk = port.isEmpty() || isUsablePort(port);
    m_serverAddressProblem->setText(addressOk ? QString() : QStringLiteral("Нужен адрес вида 192.168.1.10"));
    m_serverPortProblem->setText(portOk ? QString() : QStringLiteral("Нужно число от 1 до 65535"));
    return addressOk && portOk;
}

bool SourceSettingsPanel::storeServerFields()
{
    const SettingValues &v = m_settings.values();
    const QString address = m_serverAddressEdit->text();
    const QString port = m_serverPortEdit->text();
    if (address == v.serverAddress && port == v.serverPort)
        return true;
    if (!checkServerFields()) {
        (m_serverAddressProblem->text().isEmpty() ? m_serverPortEdit : m_serverAddressEdit)->setFocus();
        return false;
    }
    m_settings.setServer(address, port);
    return true;
}

} // namespace kk
