#pragma once
// The remote interface the devices call: the module's own routines and every domain's methods.
#include "server/catalogue.h"

namespace syncservice::methods {

// Built once, shared by every session.
const server::Catalogue& remoteInterface();

}  // namespace syncservice::methods
