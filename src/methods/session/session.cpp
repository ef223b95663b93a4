/*
 * Answers the session downloads a device makes before it works offline: operators, module access,
 * parameters, basic data and dynamic fields. Each function fills a server::DownloadPlan with a
 * statement, its parameters, a column-to-field table and log texts, then hands it to
 * server::runDownload, which runs the query and builds the list. The constant tables bind each
 * result column to a member of the transfer record, so their column names must match what the
 * statements select. The operator and module lists pass on the paging arguments vTipo, vInicio and
 * vFim; the other three use Plain framing with no paging.
 */
#include "methods/session/session.h"

#include "methods/session/sql.h"
#include "server/download_frame.h"
#include "server/sql_text.h"

namespace syncservice::methods {
namespace {

using server::FieldColumn;
using namespace transfer;

// The key the ERP enciphers operator passwords with; a deployment sets the database's own.
constexpr const char* kDefaultCriptKey = "QLRWTA-BNOVK";

// Field and column names differ in places: TAB_PRECO_UTIL fills FTabela_Preco and
// AO_MOBILE_ORDEM_SEQUENCIAL fills FAo_Ordem_Sequencial. FAo_Ambiental has no column here; the
// plan's nested step sets it.
constexpr FieldColumn<TOperador> kOperador[] = {
    {&TOperador::FCd_Operador, "CD_OPERADOR"},
    {&TOperador::FNo_Operador, "NO_OPERADOR"},
    {&TOperador::FSenha, "SENHA"},
    {&TOperador::FSupervisao, "SUPERVISAO"},
    {&TOperador::FNivel_Aprovacao, "NIVEL_APROVACAO"},
    {&TOperador::FCd_Categoria, "CD_CATEGORIA"},
    {&TOperador::FTabela_Preco, "TAB_PRECO_UTIL"},
    {&TOperador::FCd_Estoque, "CD_ESTOQUE"},
    {&TOperador::FAo_Libera_Rel_Comissao, "AO_LIBERA_REL_COMISSAO"},
    {&TOperador::FAo_Ordem_Sequencial, "AO_MOBILE_ORDEM_SEQUENCIAL"},
};

constexpr FieldColumn<TModulo> kModulo[] = {
    {&TModulo::FCd_Modulo, "CD_MODULO"},
    {&TModulo::FDescricao, "DESCRICAO"},
    {&TModulo::FAcesso, "ACESSO"},
    {&TModulo::FCd_Operador, "CD_OPERADOR"},
};

constexpr FieldColumn<TParametro> kParametro[] = {
    {&TParametro::FChave, "CHAVE"},
    {&TParametro::FValor, "VALOR"},
};

constexpr FieldColumn<TDadosBasico> kDadosBasico[] = {
    {&TDadosBasico::FData, "DATA"},
    {&TDadosBasico::FDataControle, "DATA_CONTROLE"},
};

// QTD_PAGINACAO_PRODUTO_MOBILE fills FQtd_Paginacao_Produto; the other columns share their field's
// name.
constexpr FieldColumn<TDinamico> kDinamico[] = {
    {&TDinamico::FAo_Obriga, "AO_OBRIGA"},
    {&TDinamico::FDinamico1, "DINAMICO1"},
    {&TDinamico::FDinamico2, "DINAMICO2"},
    {&TDinamico::FQtd_Paginacao_Produto, "QTD_PAGINACAO_PRODUTO_MOBILE"},
};

}  // namespace

// vData and vCd_Operador are unnamed and never read, so every caller gets the same operators.
std::unique_ptr<TListaOperador> GetListaOperador(server::Call& call, const std::string&, const std::string&,
                                                 const std::string& vTipo, int vInicio, int vFim) {
    std::string ambiental;  // stays empty outside page mode
    // The environmental flag is read once per call, from the first row of gestao_ambiental, and
    // only in page mode.
    if (server::downloadMode(vTipo) == server::DownloadMode::Page) {
        ambiental = call.query(session::sql::gestao_ambiental).text(0, "AO_AMBIENTAL");
    }
    server::DownloadPlan<TOperador> plan;
    plan.statement = session::sql::operadores;
    // The key is the statement's single parameter; when the setting "cript-key" is absent the
    // default constant is used.
    plan.params = {db::Value::text(call.context().settings.get("cript-key", kDefaultCriptKey))};
    plan.filterColumn = "CD_OPERADOR";
    plan.fields = kOperador;
    plan.rowLog = "Obtendo Operador: {NO_OPERADOR}";
    plan.countLog = "Preparando para receber operador. Total: {QTD}";
    plan.closingLog = "Operador - Processo Finalizado.";
    // The lambda captures ambiental by value, so it holds its own copy, and stamps it on every
    // operator of each page; outside page mode that copy is empty.
    plan.nested = [ambiental](db::Connection&, std::span<TOperador> page, const db::Query&) {
        for (auto& operador : page) operador.FAo_Ambiental = ambiental;
    };
    return server::runDownload<TListaOperador>(call, vTipo, vInicio, vFim, plan);
}

// Paged like the operator list, but with no statement parameters and no nested step; vData and
// vCd_Operador are ignored.
std::unique_ptr<TListaModulo> GetListaModulo(server::Call& call, const std::string&, const std::string&,
                                             const std::string& vTipo, int vInicio, int vFim) {
    server::DownloadPlan<TModulo> plan;
    plan.statement = session::sql::modulos;
    plan.filterColumn = "CD_MODULO";
    plan.fields = kModulo;
    plan.openingLog = "ListaModulo - Criando Querys";
    plan.openedLog = "ListaModulo - Query aberta";
    plan.rowLog = "Obtendo Módulo: {DESCRICAO}";
    plan.countLog = "Preparando para receber módulos. Total: {QTD}";
    plan.closingLog = "Módulos - Processo Finalizado.";
    return server::runDownload<TListaModulo>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<TListaParametro> GetListaParametro(server::Call& call, const std::string& vModulo) {
    server::DownloadPlan<TParametro> plan;
    plan.framing = server::Framing::Plain;
    // Only the exact, case-sensitive names "LOGISTICA" and "RESTAURANTE" choose their statements;
    // any other value, "logistica" included, gets parametros_nenhum.
    plan.statement = vModulo == "LOGISTICA"     ? session::sql::parametros_logistica
                     : vModulo == "RESTAURANTE" ? session::sql::parametros_restaurante
                                                : session::sql::parametros_nenhum;
    plan.fields = kParametro;
    plan.rowLog = "Obtendo parâmetro: {CHAVE}";
    plan.closingLog = "Parâmetro - Processo Finalizado.";
    // With Plain framing there is no paging, so an empty type and zero bounds are passed.
    return server::runDownload<TListaParametro>(call, {}, 0, 0, plan);
}

// Both arguments are ignored; every call returns the same basic data.
std::unique_ptr<TListaDadosBasico> GetListaDadosBasico(server::Call& call, const std::string&,
                                                       const std::string&) {
    server::DownloadPlan<TDadosBasico> plan;
    plan.framing = server::Framing::Plain;
    plan.statement = session::sql::dados_basicos;
    plan.fields = kDadosBasico;
    plan.rowLog = "Obtendo dados básico";
    plan.closingLog = "Dados básicos - Processo Finalizado.";
    return server::runDownload<TListaDadosBasico>(call, {}, 0, 0, plan);
}

// Both arguments are ignored; every call returns the same dynamic fields.
std::unique_ptr<TListaDinamico> GetListaDinamico(server::Call& call, const std::string&, const std::string&) {
    server::DownloadPlan<TDinamico> plan;
    plan.framing = server::Framing::Plain;
    plan.statement = session::sql::campos_dinamicos;
    plan.fields = kDinamico;
    plan.rowLog = "Obtendo campos dinâmicos para venda";
    plan.closingLog = "Campos dinâmicos - Processo Finalizado.";
    return server::runDownload<TListaDinamico>(call, {}, 0, 0, plan);
}

}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;



}  // namespace syncservice::methods
