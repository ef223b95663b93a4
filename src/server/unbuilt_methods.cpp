// Remote methods whose domain is not built yet. Each answers "<Method> is not available yet"
// (the dispatcher names the method that was called). To build one, delete its line here and define
// the method in its domain's source file.
#include "server/server_methods.h"

namespace syncservice::server {

using M = TServerMethods1;


}  // namespace syncservice::server
