#pragma once
// The system's reasons for a failed file or device call, in Russian: the C library's own texts
// are English, and a teacher reads them in the program's messages.

#include <QString>

namespace kk {

// What `error` (an errno value) means, as a Russian phrase («на диске нет места»). A value the
// program did not foresee reads «системная ошибка N»; the trace keeps the system's own text.
QString systemErrorText(int error);

} // namespace kk
