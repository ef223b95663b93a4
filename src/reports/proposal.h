#pragma once
// The printed proposal of a quotation: A4 portrait, 10 mm margins. The title band (company logo,
// name, address and data; "Cotação" with code and date; the gray banner; three customer lines)
// opens the first page; every page carries the column titles between two rules and a footer with
// the print date and time and "Página " + its number; after the last item come the payment form
// and type and the six totals.
//
// The writer streams: items are laid out as they arrive and every finished page goes to the sink,
// so memory stays at one page whatever the number of items.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace syncservice::reports {

struct FontFiles;

// The proposal's header row, as text forms; money values as numbers (nullopt: no value).
struct ProposalHeader {
    std::string logo;  // bytes of a JPEG or PNG picture; empty when there is none
    std::string nomeEmpresa, enderecoEmpresa, dadosEmpresa;
    std::string cdCotacao, dtCotacao;
    std::string nomeCliente, rg, cpf;
    std::string dsEndereco, nrEndereco, bairro, cidade, estado;
    std::string email, telefone, celular;
    std::string formaPagamento, tipoPagamento;
    std::optional<double> vlFrete, vlTotalDesconto, valorTotalProposta;
};

struct ProposalItem {
    std::string cdProduto, cdProdutoOriginal, noProduto, quantidade;
    std::optional<double> vlUnitarioAcres, vlTotalLiquido, vlIpi, vlIcmsSub;
};

// Money as the proposal prints it: two decimals, thousands grouped ("1.234,50"); "" for no value.
std::string moneyText(std::optional<double> v);

class ProposalWriter {
public:
    using Sink = std::function<void(const unsigned char* data, std::size_t size)>;

    // `printedAt` is the text of the page footers' print date and time. The fonts are read from
    // `fonts` (text_box.h), or from the system's font folders; a missing or unreadable font file
    // throws std::runtime_error naming it.
    ProposalWriter(Sink sink, const ProposalHeader& header, std::string printedAt);
    ProposalWriter(Sink sink, const ProposalHeader& header, std::string printedAt, const FontFiles& fonts);
    ~ProposalWriter();
    ProposalWriter(const ProposalWriter&) = delete;
    ProposalWriter& operator=(const ProposalWriter&) = delete;

    void addItem(const ProposalItem& item);
    // Lays out the totals and the last page footer and ends the document. Throws
    // std::runtime_error when the PDF could not be written.
    void finish();

    int pages() const;
    // Why the logo was left out ("" when it was drawn or there was none).
    const std::string& logoProblem() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace syncservice::reports
