/*
 * Builds the customer download as a plan for the shared download frame. Three field tables map
 * customer, address and contact members to result columns. Two nested lists attach each customer's
 * addresses and contacts, both keyed on CD_CLIENTE. GetListaCliente checks the operator code,
 * fills a DownloadPlan with the customer statement, its parameters, log templates and both nested
 * lists, and hands it to server::runDownload. The address list is also returned by
 * enderecosCliente, so another download can attach the same rows.
 */
#include "methods/sales/cliente.h"

#include "methods/sales/sql.h"
#include "server/download_frame.h"

namespace syncservice::methods {
namespace {

using server::FieldColumn;
using transfer::TCliente;
using transfer::TContatoCliente;
using transfer::TEnderecoCliente;

// Each entry pairs a TCliente member with the column it is read from. A member and its column need
// not share a name: FTabela_Preco is filled from TAB_PRECO_UTIL.
constexpr FieldColumn<TCliente> kCliente[] = {
    {&TCliente::FCd_Cliente, "CD_CLIENTE"},
    {&TCliente::FCd_Categoria, "CD_CATEGORIA"},
    {&TCliente::FDs_Categoria, "DS_CATEGORIA"},
    {&TCliente::FNome_Cliente, "NOME_CLIENTE"},
    {&TCliente::FApelido, "APELIDO"},
    {&TCliente::FCPF, "CPF"},
    {&TCliente::FTelefone, "TELEFONE"},
    {&TCliente::FCelular, "CELULAR"},
    {&TCliente::FEmail, "EMAIL"},
    {&TCliente::FConsumidorFinal, "CONSUMIDOR_FINAL"},
    {&TCliente::FTabela_Preco, "TAB_PRECO_UTIL"},
    {&TCliente::FLimite_Desconto, "LIMITE_DESCONTO"},
};

// The address key FCd_Endereco is read from the NREG column, not from a CD_ENDERECO column.
constexpr FieldColumn<TEnderecoCliente> kEndereco[] = {
    {&TEnderecoCliente::FCd_Endereco, "NREG"},
    {&TEnderecoCliente::FCd_Cliente, "CD_CLIENTE"},
    {&TEnderecoCliente::FDs_Endereco, "DS_ENDERECO"},
    {&TEnderecoCliente::FBairro, "BAIRRO"},
    {&TEnderecoCliente::FCidade, "CIDADE"},
    {&TEnderecoCliente::FCEP, "CEP"},
    {&TEnderecoCliente::FEstado, "ESTADO"},
    {&TEnderecoCliente::FPonto_Ref, "PONTO_REF"},
    {&TEnderecoCliente::FTp_Endereco, "TP_ENDERECO"},
    {&TEnderecoCliente::FDs_Tipo_Endereco, "DS_TIPO_ENDERECO"},
};

constexpr FieldColumn<TContatoCliente> kContato[] = {
    {&TContatoCliente::FCd_Contato, "CD_CONTATO"},
    {&TContatoCliente::FCd_Cliente, "CD_CLIENTE"},
    {&TContatoCliente::FNo_Contato, "NO_CONTATO"},
    {&TContatoCliente::FTelefone, "TELEFONE"},
    {&TContatoCliente::FRamal, "RAMAL"},
    {&TContatoCliente::FEmail, "EMAIL"},
};

// Addresses come from sales::sql::enderecos_cliente, with CD_CLIENTE given as both key names, go
// into FEnderecoCliente, and are mapped through kEndereco.
constexpr server::NestedList<TCliente, TEnderecoCliente> kEnderecos{
    sales::sql::enderecos_cliente, "CD_CLIENTE", "CD_CLIENTE", &TCliente::FEnderecoCliente, kEndereco};
// Contacts follow the same pattern: keyed on CD_CLIENTE, stored in FContatoCliente and mapped
// through kContato.
constexpr server::NestedList<TCliente, TContatoCliente> kContatos{
    sales::sql::contatos_cliente, "CD_CLIENTE", "CD_CLIENTE", &TCliente::FContatoCliente, kContato};

// An operator code is a whole number (at most 38 digits, Oracle's NUMBER precision).
bool isOperatorCode(const std::string& code) {
    // Counts the characters after an optional leading minus: "-42" gives 2, "-" gives 0, "" gives
    // 0.
    const std::size_t digits = code.size() - (!code.empty() && code[0] == '-' ? 1 : 0);
    // Rejects empty text, a lone '-', and anything over 38 digits.
    if (digits == 0 || digits > 38) return false;
    // The search starts at code.size() - digits, which skips the sign, so every remaining
    // character must be a decimal digit. "-007" passes and "12a" fails.
    return code.find_first_not_of("0123456789", code.size() - digits) == std::string::npos;
}

}  // namespace

// Returns a reference to the namespace-scope constant, so it stays valid for the program's
// lifetime.
const server::NestedList<TCliente, TEnderecoCliente>& enderecosCliente() { return kEnderecos; }

std::unique_ptr<transfer::TListaCliente> GetListaCliente(server::Call& call, const std::string&,
                                                         const std::string& vCd_Operador, const std::string& vTipo,
                                                         int vInicio, int vFim) {
    // Runs before any query, so a bad code throws without touching the database. The message
    // echoes at most 64 characters of the input.
    if (!isOperatorCode(vCd_Operador))
        throw server::ParamError("parameter vCd_Operador expects an operator code (a whole number), got \"" +
                                 vCd_Operador.substr(0, 64) + "\"");
    server::DownloadPlan<TCliente> plan;
    plan.statement = sales::sql::clientes;
    // The customer statement binds the operator code twice, both times as text.
    plan.params = {db::Value::text(vCd_Operador), db::Value::text(vCd_Operador)};
    plan.filterColumn = "CD_CLIENTE";
    plan.fields = kCliente;
    plan.rowLog = "Obtendo Cliente: {NOME_CLIENTE}";
    plan.countLog = "Preparando para receber clientes. Total: {QTD}";
    plan.closingLog = "Cliente - Processo Finalizado.";
    // Every customer row gets both nested lists, addresses first and then contacts.
    plan.nestedLists = {kEnderecos, kContatos};
    // vTipo, vInicio and vFim pass through unchanged; the frame interprets the mode and range.
    return server::runDownload<transfer::TListaCliente>(call, vTipo, vInicio, vFim, plan);
}

}  // namespace syncservice::methods
