/*
 * Builds the catalogue of remote methods, named TServerMethods1, in one place. Each domain's
 * declare function adds its own entries in turn, and server::declareModuleMethods adds the
 * module's own routines last.
 */
#include "methods/remote_interface.h"

#include "server/module_methods.h"

namespace syncservice::methods {

// Each domain's table (src/methods/<domain>/methods.cpp).
void declareSessionMethods(server::Catalogue& c);
void declareSalesMethods(server::Catalogue& c);
void declareRestaurantMethods(server::Catalogue& c);
void declareFieldServiceMethods(server::Catalogue& c);
void declareInventoryMethods(server::Catalogue& c);
void declareCollectionMethods(server::Catalogue& c);
void declarePurchasingMethods(server::Catalogue& c);
void declareLogisticsMethods(server::Catalogue& c);
void declareDatasetMethods(server::Catalogue& c);

// The function-local static is initialised by the lambda on the first call, and C++ makes that
// initialisation thread-safe. After that, every caller gets the same const reference.
const server::Catalogue& remoteInterface() {
    static const server::Catalogue c = [] {
        server::Catalogue t("TServerMethods1");
        // Entries are added in this order: sessions first, the module's own routines last.
        declareSessionMethods(t);
        declareSalesMethods(t);
        declareRestaurantMethods(t);
        declareFieldServiceMethods(t);
        declareInventoryMethods(t);
        declareCollectionMethods(t);
        declarePurchasingMethods(t);
        declareLogisticsMethods(t);
        declareDatasetMethods(t);
        server::declareModuleMethods(t);
        return t;
    }();
    return c;
}

}  // namespace syncservice::methods
