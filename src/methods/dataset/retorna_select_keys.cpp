// Keys of RetornaSelect that read the tables of the sales, restaurant and field-service areas.
#include "methods/dataset/retorna_select.h"
#include "methods/sales/sql.h"
#include "server/server_methods.h"

namespace syncservice::methods::dataset {

std::vector<std::pair<std::string, KeyBuilder>> moreKeys() {
    return {
        // The totals of one quotation (vOutrasInformacoes): the statement the proposal uses.
        {"IMPOSTO_PEDIDO_COTACAO",
         [](server::TServerMethods1&, const Args& a) {
             const db::Value code = db::Value::text(a.vOutrasInformacoes);
             return Statement{std::string(sales::sql::imposto_pedido_cotacao), {code, code, code}};
         }},
    };
}

}  // namespace syncservice::methods::dataset
