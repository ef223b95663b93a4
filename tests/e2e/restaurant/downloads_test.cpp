// The restaurant's downloads: tables, open tabs, complements, dishes of the operator's principal
// stock and dishes of the week.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "suite.h"

namespace restaurant_test {
namespace {

// One download method as the shared test sees it: its name, the list field of its result, the key
// of a record, the count log prefix and the closing log line. The single-method tests index
// kDownloads by position, so the order of the entries matters.
struct Download {
    const char* method;
    const char* listField;
    // The record's identity (the fields that make it unique in the list).
    std::function<std::string(const rapidjson::Value&)> key;
    // The count run logs this prefix followed by the total, e.g. "…Total: 4".
    const char* countPrefix;
    const char* closing;
};

// Products are keyed by product and stock, and week dishes by product and day, because one product
// repeats across stocks or days (RST1/2 and RST1/6).
const Download kDownloads[] = {
    {"GetJSONListaMesa", "FListaMesa", [](const rapidjson::Value& r) { return field(r, "FCd_Local_Rest"); },
     "Preparando para receber mesa. Total: ", "Atualização de mesa - Processo Finalizado."},
    {"GetJSONListaComanda", "FListaComanda", [](const rapidjson::Value& r) { return field(r, "FCd_Comanda"); },
     "Preparando para receber comanda. Total: ", "Atualização de comanda - Processo Finalizado."},
    {"GetJSONListaProdutoComplemento", "FListaProdutoComplemento",
     [](const rapidjson::Value& r) { return field(r, "FCd_Produto_Complemento"); },
     "Preparando para receber complementos. Total: ", "Atualização de complementos - Processo Finalizado."},
    {"GetJSONListaProduto_Restaurante", "FListaProduto",
     [](const rapidjson::Value& r) { return field(r, "FCd_Produto") + "/" + field(r, "FCd_Estoque"); },
     "Preparando para receber produtos. Total: ", "Produto - Processo Finalizado."},
    {"GetJSONListaProduto_Semana", "FListaProduto_Semana",
     [](const rapidjson::Value& r) { return field(r, "FCd_Produto") + "/" + field(r, "FDia_Semana"); },
     "Preparando para receber produtos da semana. Total: ", "Produto semana - Processo Finalizado."},
};

class Downloads : public Restaurant {
protected:
    // Arguments in order: date, operator 731501, type, and the first and last positions of the
    // window. Zero for both bounds asks for the whole list.
    static Response get(const char* method, const char* tipo, int inicio = 0, int fim = 0) {
        return service_->call(method, {"01/01/2026", "731501", tipo, std::to_string(inicio), std::to_string(fim)});
    }
    // The keys of the records whose key starts with `prefix`, in list order.
    static std::vector<std::string> mine(const Download& d, const Response& r, const std::string& prefix) {
        // `rfind(prefix, 0) == 0` is a starts-with test; an empty prefix keeps every record.
        std::vector<std::string> out;
        for (const auto& rec : records(r.result(), d.listField).GetArray())
            if (d.key(rec).rfind(prefix, 0) == 0) out.push_back(d.key(rec));
        return out;
    }
};

// Every download: the count, windows that tile the whole list in the same order, a window past the
// end as JSON null, the count and closing log lines.
TEST_F(Downloads, CountAndPagesTileTheWholeList) {
    for (const auto& d : kDownloads) {
        SCOPED_TRACE(d.method);
        LogTail log;
        // An empty type returns the whole list.
        const auto all = get(d.method, "");
        ASSERT_EQ(all.status, 200) << all.body;
        const auto& rows = records(all.result(), d.listField);
        ASSERT_GT(rows.Size(), 0u);
        auto lines = log.lines();
        // The last two log lines must be the closing line and the separator.
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{d.closing, kHyphens}));

        LogTail countLog;
        // Type "T" returns a single record whose FQtd_Registro equals the number of records in the
        // whole list.
        const auto count = get(d.method, "T");
        ASSERT_EQ(count.status, 200) << count.body;
        ASSERT_EQ(records(count.result(), d.listField).Size(), 1u);
        const std::string total = field(records(count.result(), d.listField)[0], "FQtd_Registro");
        EXPECT_EQ(total, std::to_string(rows.Size()));
        EXPECT_EQ(countLog.lines(), (std::vector<std::string>{d.countPrefix + total, d.closing, kHyphens}));

        std::vector<std::string> paged;
        // Windows of two, starting at 1, 3, 5 and so on. With 5 rows they are [1,2], [3,4] and
        // [5,6], the last running past the end. They match the whole list only if both bounds are
        // 1-based and inclusive.
        for (unsigned first = 1; first <= rows.Size(); first += 2) {
            const auto page = get(d.method, "I", static_cast<int>(first), static_cast<int>(first + 1));
            ASSERT_EQ(page.status, 200) << page.body;
            for (const auto& rec : records(page.result(), d.listField).GetArray()) paged.push_back(d.key(rec));
        }
        EXPECT_EQ(paged, mine(d, all, "")) << "pages in the order of the whole list, none twice, none left out";
        // A window that starts past the last row yields exactly {"result":[null]}.
        const auto beyond = get(d.method, "I", static_cast<int>(rows.Size()) + 1, static_cast<int>(rows.Size()) + 10);
        EXPECT_EQ(beyond.body, R"({"result":[null]})");
    }
}

TEST_F(Downloads, ActiveTablesByDescription) {
    LogTail log;
    const auto r = get("GetJSONListaMesa", "X");
    ASSERT_EQ(r.status, 200) << r.body;
    // Same description: by code; the inactive table is left out.
    EXPECT_EQ(mine(kDownloads[0], r, "7315"), (std::vector<std::string>{"731502", "731503", "731501", "731505"}));
    for (const auto& m : records(r.result(), "FListaMesa").GetArray()) {
        if (field(m, "FCd_Local_Rest") != "731505") continue;
        EXPECT_EQ(field(m, "FNr_Local_Rest"), "731590");
        EXPECT_EQ(field(m, "FDescricao"), "RST MESA C");
        // FQtd_Registro is filled only in the count variant; here it is empty.
        EXPECT_EQ(field(m, "FQtd_Registro"), "");
    }
    const auto lines = log.lines();
    // Two tables are logged with description "RST MESA A".
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo mesa: RST MESA A"), 2);
}

TEST_F(Downloads, OpenTabsByNumber) {
    LogTail log;
    const auto r = get("GetJSONListaComanda", "");
    ASSERT_EQ(r.status, 200) << r.body;
    // Two tabs share number 731501 (by code); the closed tab is left out.
    EXPECT_EQ(mine(kDownloads[1], r, "7315"),
              (std::vector<std::string>{"731501", "731507", "731502", "731503", "731504", "731505"}));
    for (const auto& c : records(r.result(), "FListaComanda").GetArray())
        if (field(c, "FCd_Comanda") == "731505") {
            EXPECT_EQ(field(c, "FNr_Comanda"), "731590");
        }
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo comanda: 731501"), 2);
    // The closed tab 731506 is not even logged.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo comanda: 731506"), 0);
}

TEST_F(Downloads, ComplementsByDishAndDescription) {
    LogTail log;
    const auto r = get("GetJSONListaProdutoComplemento", "");
    ASSERT_EQ(r.status, 200) << r.body;
    // Complements 731502 and 731501 come before 731503 and 731504.
    EXPECT_EQ(mine(kDownloads[2], r, "7315"), (std::vector<std::string>{"731502", "731501", "731503", "731504"}));
    for (const auto& c : records(r.result(), "FListaProdutoComplemento").GetArray()) {
        if (field(c, "FCd_Produto_Complemento") == "731503") {
            EXPECT_EQ(field(c, "FCd_Produto"), "RST2");
            EXPECT_EQ(field(c, "FDescricao"), "RST ARROZ");
            // Amounts use a decimal comma.
            EXPECT_EQ(field(c, "FValor"), "1,25");
        }
        if (field(c, "FCd_Produto_Complemento") == "731504") {
            EXPECT_EQ(field(c, "FValor"), "0");
        }
    }
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo complemento: RST BATATA"), 1);
}

TEST_F(Downloads, DishesOfTheOperatorsPrincipalStock) {
    LogTail log;
    const auto r = get("GetJSONListaProduto_Restaurante", "");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto& rows = records(r.result(), "FListaProduto");
    // Not sent to devices, inactive, or only in a stock that is not the principal one: left out.
    ASSERT_EQ(rows.Size(), 2u) << r.body;
    const auto& um = rows[0];
    EXPECT_EQ(field(um, "FCd_Produto"), "RST1");
    EXPECT_EQ(field(um, "FCd_Original"), "RST-O1");
    EXPECT_EQ(field(um, "FCd_Barra"), "7315000000011");
    EXPECT_EQ(field(um, "FNo_Produto"), "RST PRATO UM");
    EXPECT_EQ(field(um, "FValor"), "0") << "no price reads as 0";
    EXPECT_EQ(field(um, "FCd_Grupo"), "7315");
    EXPECT_EQ(field(um, "FQtd_Minima"), "1") << "no minimum quantity reads as 1";
    EXPECT_EQ(field(um, "FAo_Multiplo_Venda_Minima"), "S");
    // Stock quantity uses a decimal comma.
    EXPECT_EQ(field(um, "FQtd_Estoque"), "4,5");
    EXPECT_EQ(field(um, "FCd_Estoque"), "73151");
    // These fields are always sent empty for restaurant products.
    for (const char* empty : {"FMenorValor", "FImagem", "FVl_Custo", "FQtd_Registro", "FDinamico1", "FCd_Adicional"})
        EXPECT_EQ(field(um, empty), "") << empty;
    const auto& dois = rows[1];
    EXPECT_EQ(field(dois, "FCd_Produto"), "RST2");
    EXPECT_EQ(field(dois, "FValor"), "12,5");
    EXPECT_EQ(field(dois, "FQtd_Minima"), "2");
    EXPECT_EQ(field(dois, "FQtd_Estoque"), "0") << "a stock below zero reads as 0";
    EXPECT_EQ(field(dois, "FCd_Original"), "");
    const auto lines = log.lines();
    // One log line per dish, in list order, then the closing line and the separator.
    EXPECT_EQ(lines, (std::vector<std::string>{"Obtendo Produto: RST PRATO UM", "Obtendo Produto: RST PRATO DOIS",
                                               "Produto - Processo Finalizado.", kHyphens}));

    // The operator's code is a value, never a part of the statement.
    for (const char* operador : {"731501' OR '1'='1", "731502"}) {
        // The date is empty here and the operator is the only filter. Both values must give either
        // no records or status 500.
        const auto other = service_->call("GetJSONListaProduto_Restaurante", {"", operador, "", "0", "0"});
        if (other.status == 200) {
            EXPECT_EQ(other.body, R"({"result":[null]})") << operador;
        } else {
            EXPECT_EQ(other.status, 500) << operador;
        }
    }
}

TEST_F(Downloads, DishesOfTheWeek) {
    LogTail log;
    const auto r = get("GetJSONListaProduto_Semana", "");
    ASSERT_EQ(r.status, 200) << r.body;
    // RST3 is not sent to devices and RST4 is inactive.
    EXPECT_EQ(mine(kDownloads[4], r, "RST"), (std::vector<std::string>{"RST1/2", "RST1/6"}));
    const auto lines = log.lines();
    // One log line per week record, so RST1 is logged twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo Produto da semana: RST PRATO UM"), 2);
}

}  // namespace
}  // namespace restaurant_test
