#pragma once
// The module's own remote routines (echo, phone format, parameters, sequences, the log, emptying a
// folder): the part of the remote interface that belongs to no domain.
#include "server/catalogue.h"

namespace syncservice::server {

void declareModuleMethods(Catalogue& c);

}  // namespace syncservice::server
