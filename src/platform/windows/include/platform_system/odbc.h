#pragma once
// Windows' ODBC headers are built on <windows.h> types; without its macros min/max and the rest
// of the API that no ODBC caller needs.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <sql.h>
#include <sqlext.h>
