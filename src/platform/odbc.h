#pragma once
// The system's ODBC headers, with what they need before them (Windows wants its own header first).
#include "platform_system/odbc.h"
