// Renders quotation proposals of several sizes in memory and prints, per size: time per
// proposal, pages per second, PDF size and the peak resident memory of a process that rendered
// only that size (each size runs in a child of its own, so the peaks do not mix).
//
//   bench_proposal [rounds] [items...]      default: 20 rounds of 10, 60 and 600 items
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reports/proposal.h"

using namespace syncservice::reports;

namespace {

ProposalHeader header() {
    ProposalHeader h;
    h.nomeEmpresa = "Distribuidora Exemplo Ltda";
    h.enderecoEmpresa = "Rua das Palmeiras, 120 - Centro - Campinas /SP";
    h.dadosEmpresa = "(19) 3232-0000 - CNPJ: 12.345.678/0001-90";
    h.cdCotacao = "5001";
    h.dtCotacao = "05/03/2026";
    h.nomeCliente = "Maria Souza";
    h.formaPagamento = "Boleto";
    h.tipoPagamento = "30 dias";
    h.vlFrete = 10;
    h.vlTotalDesconto = 0;
    h.valorTotalProposta = 1000;
    return h;
}

void measure(int rounds, int items) {
    double seconds = 0;
    std::size_t bytes = 0;
    int pages = 0;
    for (int r = 0; r < rounds; ++r) {
        std::string pdf;
        const auto t0 = std::chrono::steady_clock::now();
        ProposalWriter w([&](const unsigned char* d, std::size_t n) { pdf.append(reinterpret_cast<const char*>(d), n); },
                         header(), "05/03/2026 10:00:00");
        for (int i = 1; i <= items; ++i) {
            ProposalItem it;
            it.cdProduto = "P" + std::to_string(100000 + i);
            it.cdProdutoOriginal = "ORIG-" + std::to_string(i);
            it.noProduto = "Parafuso sextavado zincado M8 x 40 mm, caixa com 100 unidades " + std::to_string(i);
            it.quantidade = "3";
            it.vlUnitarioAcres = 12.5;
            it.vlTotalLiquido = 37.5;
            w.addItem(it);
        }
        w.finish();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        bytes = pdf.size();
        pages = w.pages();
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double per = seconds / rounds;
    std::printf("%6d items  %3d pages  %8.1f ms/proposal  %7.1f pages/s  %8zu bytes  peak RSS %6ld KiB\n", items, pages,
                per * 1e3, pages / per, bytes, ru.ru_maxrss);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::max(0, std::atoi(argv[i])));
    if (sizes.empty()) sizes = {10, 60, 600};
    std::printf("proposal rendering, %d rounds per size\n", rounds);
    std::fflush(stdout);
    for (int items : sizes) {
        const pid_t pid = fork();
        if (pid == 0) {
            measure(rounds, items);
            std::_Exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return 0;
}
