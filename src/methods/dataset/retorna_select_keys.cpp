// Keys of RetornaSelect that read the sales, restaurant and field-service tables.
#include "methods/dataset/retorna_select.h"
#include "methods/dataset/sql.h"
#include "server/server_methods.h"

namespace syncservice::methods::dataset {

std::vector<std::pair<std::string, KeyBuilder>> moreKeys() { return {}; }

}  // namespace syncservice::methods::dataset
