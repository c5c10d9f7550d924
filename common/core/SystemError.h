#pragma once
// The operating system's error numbers (errno) as the user reads them: the
// C library's texts speak the C locale, the programs speak Russian. The
// cases a user of a meter tool meets (a missing device or file, no
// permission, a busy port, a refused, timed-out, unreachable or reset
// connection, a full disk) have texts of our own; any other number is
// named by its code, so that it can still be looked up.

#include <string>

namespace common {

// "нет прав доступа", "в подключении отказано", ...; for an unlisted
// number "системная ошибка 71 (EPROTO)".
std::string SystemErrorText(int error);

}  // namespace common
