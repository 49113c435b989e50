#pragma once
// Settings as a new installation starts with them, for the logic tests: the template written into a
// folder of the test's own and the store prepared over it.

#include "core/settings_store.h"

#include <QString>

#include <gtest/gtest.h>

namespace kk::testing {

inline void prepareTemplateSettings(const QString &folder, SettingsStore &store)
{
    QString error;
    if (!writeSettingsTemplate(folder + QStringLiteral("/data.000"), &error))
        ADD_FAILURE() << "no settings template: " << error.toStdString();
    store.prepare(folder);
}

} // namespace kk::testing
