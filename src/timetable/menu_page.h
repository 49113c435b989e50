#pragma once
// The canteen's menu page of a date, as the content server publishes it.

#include <QString>

namespace kk {

// The server answers a date without a menu with a page carrying this phrase.
bool menuMissing(const QString &page);

} // namespace kk
