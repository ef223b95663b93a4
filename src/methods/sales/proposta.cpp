// GerarPDF: the printed proposal of a quotation, written under the base folder's "Relatorio" as
// "Operador_<operator>_Cotacao.pdf" and answered to the device as a byte stream.
#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/regional.h"
#include "methods/sales/sql.h"
#include "reports/proposal.h"
#include "server/confine.h"
#include "server/call.h"

namespace syncservice::methods {
namespace fs = std::filesystem;
namespace {


// A NULL column becomes nullopt, so the report can tell an absent amount from a zero one;
// otherwise the result of asDouble is passed on unchanged.
std::optional<double> number(const db::Value& v) {
    if (v.isNull()) return std::nullopt;
    return v.asDouble();
}

// Only the first row is read. Text fields come through q.text, the logo is the column's raw bytes
// (empty when NULL), and the two amounts keep NULL as nullopt.
reports::ProposalHeader headerFrom(const db::Query& q) {
    reports::ProposalHeader h;
    if (q.empty()) return h;  // an unknown quotation: every field empty
    auto t = [&](std::string_view col) { return q.text(0, col); };
    h.logo = q.value(0, "LOGOTIPO").isNull() ? std::string() : q.value(0, "LOGOTIPO").raw();
    h.nomeEmpresa = t("NOME_EMPRESA");
    h.enderecoEmpresa = t("ENDERECO_EMPRESA");
    h.dadosEmpresa = t("DADOS_EMPRESA");
    h.cdCotacao = t("CD_COTACAO");
    // When DT_COTACAO gives no date-time, dtCotacao keeps its default.
    if (auto dt = q.value(0, "DT_COTACAO").asDateTime()) h.dtCotacao = regional::formatDate(*dt);
    h.nomeCliente = t("NOME_CLIENTE");
    h.rg = t("RG");
    h.cpf = t("CPF");
    h.dsEndereco = t("DS_ENDERECO");
    h.nrEndereco = t("NR_ENDERECO");
    h.bairro = t("BAIRRO");
    h.cidade = t("CIDADE");
    h.estado = t("ESTADO");
    h.email = t("EMAIL");
    h.telefone = t("TELEFONE");
    h.celular = t("CELULAR");
    h.formaPagamento = t("DESCRICAO");
    h.tipoPagamento = t("DS_TIPO_PAGTO");
    h.vlFrete = number(q.value(0, "VL_FRETE"));
    h.vlTotalDesconto = number(q.value(0, "VL_TOTAL_DESCONTO"));
    return h;
}

}  // namespace
}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;


using methods::headerFrom;
using methods::number;

// vTipoPedido and vTipoRelatorio are ignored, so every call prints a quotation proposal. The steps
// are: validate the operator, parse the code, query the header, total and items, build the PDF in
// memory, store it, then return the bytes and their count.
Stream GerarPDF(Call& call, const std::string& /*vTipoPedido*/, const std::string& vCodigo,
                                                 const std::string& /*vTipoRelatorio*/, const std::string& vOperador,
                                                 std::int64_t& Size) {
    // vOperador becomes part of the file name, so it is checked before any use.
    if (!isPlainCode(vOperador))
        throw ParamError("parameter vOperador expects an operator code (letters, digits, '_' or '-'), got \"" +
                         vOperador + "\"");
    // std::stoll accepts leading blanks and a sign. The used check rejects trailing text: "12a"
    // parses 12 with used 2, not 3, and gives ParamError. Empty or out-of-range input throws from
    // stoll and gives the same ParamError.
    std::int64_t codigo = 0;
    try {
        std::size_t used = 0;
        codigo = std::stoll(vCodigo, &used);
        if (used != vCodigo.size()) throw std::invalid_argument(vCodigo);
    } catch (const std::exception&) {
        throw ParamError("parameter vCodigo expects a quotation code (a whole number), got \"" + vCodigo + "\"");
    }

    const db::Value code = db::Value::integer(codigo);
    db::Query QPedido = call.query(sales::sql::proposta_cabecalho, {code});
    // The proposal's total is the quotation's total without the freight.
    const db::Query QTotal = call.query(sales::sql::imposto_pedido_cotacao, {code, code, code});
    reports::ProposalHeader header = headerFrom(QPedido);
    // If either query has no row, valorTotalProposta keeps its default. For example, VL_TOTAL 1050
    // and VL_FRETE 50 give 1000; a NULL amount counts as 0.
    if (!QPedido.empty() && !QTotal.empty()) {
        header.valorTotalProposta = QTotal.value(0, "VL_TOTAL").asDouble().value_or(0) -
                                    QPedido.value(0, "VL_FRETE").asDouble().value_or(0);
    }
    db::Query QItensPedido = call.query(sales::sql::proposta_itens, {code});

    namespace fs = std::filesystem;
    // folder only feeds the log message; the file itself is written through the confined place.
    const fs::path folder = call.context().baseDir() / "Relatorio";
    const WritePlace place = call.context().confinement.baseFolder("Relatorio");
    // The folder must exist before replaceFile writes into it.
    makeFolder(place);
    // The name depends only on the operator, so each new proposal of that operator replaces the
    // previous file.
    const std::string fileName = "Operador_" + vOperador + "_Cotacao.pdf";
    call.log("Gerando PDF: " + (folder / "").string() + fileName);

    std::string pdf;
    const regional::DateTime now = regional::nowLocal();
    // The sink appends every chunk the writer emits to pdf, so the whole document is held in
    // memory.
    reports::ProposalWriter writer([&](const unsigned char* d, std::size_t n) { pdf.append(reinterpret_cast<const char*>(d), n); },
                                   header, regional::formatDate(now) + " " + regional::formatTime(now));
    // A logo that cannot be used is only logged; the PDF is still built without it.
    if (!writer.logoProblem().empty()) call.log("GerarPDF - logotipo da empresa ignorado: " + writer.logoProblem());
    // Items are added in the order the query returns them.
    for (std::size_t r = 0; r < QItensPedido.rowCount(); ++r) {
        auto t = [&](std::string_view col) { return QItensPedido.text(r, col); };
        reports::ProposalItem item;
        item.cdProduto = t("CD_PRODUTO");
        item.cdProdutoOriginal = t("CD_PRODUTO_ORIGINAL");
        item.noProduto = t("NO_PRODUTO");
        item.quantidade = t("QUANTIDADE");
        item.vlUnitarioAcres = number(QItensPedido.value(r, "VL_UNITARIO_ACRES"));
        item.vlTotalLiquido = number(QItensPedido.value(r, "VL_TOTAL_LIQUIDO"));
        item.vlIpi = number(QItensPedido.value(r, "VL_IPI"));
        item.vlIcmsSub = number(QItensPedido.value(r, "VL_ICMS_SUB"));
        writer.addItem(item);
    }
    // pdf is complete only after finish, which is why the file write and the size come after it.
    writer.finish();
    QPedido.close();
    QItensPedido.close();

    // Beside its name, then moved in: a reader never sees half a document, two sessions of one
    // operator never mix their files, and a link in its place is replaced, not followed.
    replaceFile(place, fileName, pdf);
    Size = static_cast<std::int64_t>(pdf.size());
    return Stream{std::move(pdf)};
}

}  // namespace syncservice::methods
