#pragma once
// What a fetch from the content server gives when the request could not be made.

#include <QString>

namespace kk {

inline const QString kFetchError = QStringLiteral("*error*");

} // namespace kk
