#pragma once
// unixODBC's headers (SQLWCHAR is UTF-16 there too).
#include <sql.h>
#include <sqlext.h>
