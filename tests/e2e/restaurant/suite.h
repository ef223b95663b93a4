#pragma once
// What the restaurant tests share: one service for the binary, the fixture rows made afresh for
// every test, the restaurant parameters set per test and put back afterwards.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace restaurant_test {

using namespace e2e;

inline constexpr const char* kTipoControle = "AO_TIPO_CONTROLE_RESTAURANTE";
inline constexpr const char* kObrigaVinculo = "AO_OBRIGA_VINCULO_COMANDA_CLIENTE";

class Restaurant : public ServiceSuite<Restaurant> {
protected:
    static void SetUpTestSuite() {
        if (!service_) startService({{"path-map", R"(\\srv\rst=)" + share().string()}});
    }
    static void TearDownTestSuite() {
        stopService(fixtures::kDrop);
        std::error_code ec;
        std::filesystem::remove_all(share(), ec);
    }
    void SetUp() override {
        for (const char* key : {kTipoControle, kObrigaVinculo})
            saved_.push_back({key, scalar("SELECT VALOR FROM PARAMETRO WHERE CHAVE = ?", {text(key)})});
        run(fixtures::kDrop);
        run(fixtures::kRows);
    }
    void TearDown() override {
        for (const auto& [key, valor] : saved_) setParametro(key, valor);
        run(fixtures::kDrop);
    }

    static syncservice::db::Value text(const std::string& s) { return syncservice::db::Value::text(s); }

    // The parameter's value ("" stores NULL); nullopt: the key is missing (its row is set aside
    // under another key until the next call for the key).
    static void setParametro(const std::string& key, std::optional<std::string> valor) {
        auto& conn = e2e::erp();
        const std::string aside = key + "#RST";
        if (scalar("SELECT COUNT(*) FROM PARAMETRO WHERE CHAVE = ?", {text(key)}) == "0")
            conn.execute("UPDATE PARAMETRO SET CHAVE = ? WHERE CHAVE = ?", {text(key), text(aside)});
        if (!valor) {
            conn.execute("UPDATE PARAMETRO SET CHAVE = ? WHERE CHAVE = ?", {text(aside), text(key)});
            return;
        }
        if (conn.execute("UPDATE PARAMETRO SET VALOR = ?, VALOR_LONGO = NULL WHERE CHAVE = ?", {text(*valor), text(key)}) == 0)
            conn.execute("INSERT INTO PARAMETRO (CHAVE, VALOR, MODULO) VALUES (?, ?, 'RESTAURANTE')",
                         {text(key), text(*valor)});
    }

    // The local folder the ERP's share \\srv\rst stands for.
    static std::filesystem::path share() {
        return std::filesystem::temp_directory_path() / ("ss-restaurant-share-" + std::to_string(::getpid()));
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace restaurant_test
