#pragma once
// `kolokord-server --add-admin NAME [--school N]`: adds a control room administrator, or gives an
// existing one a new password, asked on the terminal without echo (twice), or read as one line
// from a pipe for scripts.

#include "server_config.h"

#include <QString>

#include <cstdio>
#include <optional>

namespace kks {

// The school number of `--school`, or nullopt when `text` is not a positive whole number.
std::optional<int> schoolNumber(const QString &text);

// Runs the command against the configuration's state database; the process's exit status.
// Messages for the person go to `out` (Russian); the password is never written anywhere but as
// its hash.
int addAdmin(const ServerConfig &config, const QString &name, const std::optional<int> &school, std::FILE *out);

} // namespace kks
