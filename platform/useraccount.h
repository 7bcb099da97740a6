#pragma once

#include <QString>

namespace Platform {

// The name of the account the program runs under, as the system reports it (not from the
// environment, which may lack USER and USERNAME): GetUserNameW on Windows, the password
// database entry of the effective user elsewhere. Empty when the system knows no name.
QString accountName();

} // namespace Platform
