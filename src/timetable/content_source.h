#pragma once
// Where the timetable window gets the school's files from: the content server in the program,
// a fake in tests.

#include "core/fetch_error.h"

#include <QString>

namespace kk {

class ContentSource
{
public:
    virtual ~ContentSource() = default;
    // The body of the file at `path` on the server (for example "/raspisanie/14.12.2026.ini2"):
    // its text, empty text when the server has no such file, or kFetchError when the request fails.
    virtual QString fetch(const QString &path) = 0;
};

} // namespace kk
