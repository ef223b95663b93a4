// Speed of the transfer JSON, each figure beside RapidJSON doing the same work:
//   - writing 10,000 customers with two addresses and two contacts each, against a hand-driven
//     rapidjson::Writer that produces the same bytes (checked before timing);
//   - reading a ~10 MB order upload, against RapidJSON's own SAX parse (null handler, same flags)
//     and its DOM parse of the same text.
// Run: build/bench/transfer/bench_transfer   (figures in bench/transfer/README.md)
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "transfer/json_reader.h"
#include "transfer/json_writer.h"
#include "transfer/utCliente.h"
#include "transfer/utPedido.h"

namespace {
using namespace syncservice::transfer;

// Builds the 10,000 customers once, on the first call, and every later call returns the same list.
// The marshal benchmarks therefore time only the writing, never the filling.
const TListaCliente& customers() {
    static const TListaCliente lista = [] {
        TListaCliente l;
        l.FListaCliente.resize(10000);
        int n = 0;
        for (TCliente& c : l.FListaCliente) {
            // Pre-increment makes the codes run "1" to "10000", so codes differ in length and so
            // do the records that embed them.
            const std::string code = std::to_string(++n);
            c.FCd_Cliente = code;
            c.FCd_Categoria = "3";
            c.FDs_Categoria = "Revenda";
            c.FNome_Cliente = "Comércio de Peças São João " + code + " Ltda";
            c.FApelido = "São João " + code;
            // substr(0, 2) takes at most two characters: code "7" gives "…-7" and code "1234"
            // gives "…-12".
            c.FCPF = "12.345.678/0001-" + code.substr(0, 2);
            c.FTelefone = "(11) 3456-7890";
            c.FCelular = "(11) 98765-4321";
            c.FEmail = "compras" + code + "@saojoao.com.br";
            c.FConsumidorFinal = "N";
            c.FTabela_Preco = "1";
            c.FLimite_Desconto = "5,5";
            for (int a = 0; a < 2; ++a) {
                TEnderecoCliente& e = c.FEnderecoCliente.emplace_back();
                e.FCd_Endereco = code + std::to_string(a);
                e.FCd_Cliente = code;
                e.FDs_Endereco = "Rua José de Alencar, " + std::to_string(100 + a);
                e.FBairro = "Centro";
                e.FCidade = "Ribeirão Preto";
                e.FCEP = "14010-000";
                e.FEstado = "SP";
                // Only the first address carries quotes and accented text, which the writer must
                // escape or encode. The second address has an empty string, so both cases appear
                // in every customer.
                e.FPonto_Ref = a == 0 ? "Em frente à praça \"Central\"" : "";
                e.FTp_Endereco = a == 0 ? "E" : "C";
                e.FDs_Tipo_Endereco = a == 0 ? "Entrega" : "Cobrança";
            }
            for (int k = 0; k < 2; ++k) {
                TContatoCliente& t = c.FContatoCliente.emplace_back();
                t.FCd_Contato = code + std::to_string(k);
                t.FCd_Cliente = code;
                t.FNo_Contato = k == 0 ? "Maria Antônia" : "João";
                t.FTelefone = "(16) 3333-444" + std::to_string(k);
                t.FRamal = k == 0 ? "21" : "";
                t.FEmail = "contato" + std::to_string(k) + "@saojoao.com.br";
            }
        }
        return l;
    }();
    return lista;
}

// The same JSON written by hand with RapidJSON's Writer: what a careful hand-written download
// would cost.
void str(rapidjson::Writer<rapidjson::StringBuffer>& w, const char* key, const std::string& value) {
    // The explicit length writes the whole std::string, so an embedded NUL does not cut the value
    // short.
    w.Key(key);
    w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}
// Opens {"type":…,"id":…,"fields":{ and leaves both objects open, so each caller must end with two
// EndObject calls. Ids are given in writing order, depth first: the list gets 1, the first
// customer 2, its addresses 3 and 4, its contacts 5 and 6, and the next customer 7.
void header(rapidjson::Writer<rapidjson::StringBuffer>& w, const char* type, unsigned& id) {
    w.StartObject();
    w.Key("type");
    w.String(type);
    w.Key("id");
    w.Uint(id++);
    w.Key("fields");
    w.StartObject();
}
// The key order and the nesting must match ClienteToJSON exactly, because checkSameBytes compares
// the two outputs byte for byte.
void handWritten(const TListaCliente& l, rapidjson::StringBuffer& buffer) {
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    unsigned id = 1;
    header(w, "utCliente.TListaCliente", id);
    w.Key("FListaCliente");
    // An empty vector is written as null, not [], and the same holds for the nested lists below.
    if (l.FListaCliente.empty()) {
        w.Null();
    } else {
        w.StartArray();
        for (const TCliente& c : l.FListaCliente) {
            header(w, "utCliente.TCliente", id);
            str(w, "FCd_Cliente", c.FCd_Cliente);
            str(w, "FCd_Categoria", c.FCd_Categoria);
            str(w, "FDs_Categoria", c.FDs_Categoria);
            str(w, "FNome_Cliente", c.FNome_Cliente);
            str(w, "FApelido", c.FApelido);
            str(w, "FCPF", c.FCPF);
            str(w, "FTelefone", c.FTelefone);
            str(w, "FCelular", c.FCelular);
            str(w, "FEmail", c.FEmail);
            str(w, "FConsumidorFinal", c.FConsumidorFinal);
            str(w, "FTabela_Preco", c.FTabela_Preco);
            str(w, "FQtd_Registro", c.FQtd_Registro);
            str(w, "FLimite_Desconto", c.FLimite_Desconto);
            w.Key("FEnderecoCliente");
            if (c.FEnderecoCliente.empty()) {
                w.Null();
            } else {
                w.StartArray();
                for (const TEnderecoCliente& e : c.FEnderecoCliente) {
                    header(w, "utCliente.TEnderecoCliente", id);
                    str(w, "FCd_Endereco", e.FCd_Endereco);
                    str(w, "FCd_Cliente", e.FCd_Cliente);
                    str(w, "FDs_Endereco", e.FDs_Endereco);
                    str(w, "FBairro", e.FBairro);
                    str(w, "FCidade", e.FCidade);
                    str(w, "FCEP", e.FCEP);
                    str(w, "FEstado", e.FEstado);
                    str(w, "FPonto_Ref", e.FPonto_Ref);
                    str(w, "FTp_Endereco", e.FTp_Endereco);
                    str(w, "FDs_Tipo_Endereco", e.FDs_Tipo_Endereco);
                    // The first EndObject closes "fields" and the second closes the envelope
                    // opened by header.
                    w.EndObject();
                    w.EndObject();
                }
                w.EndArray();
            }
            w.Key("FContatoCliente");
            if (c.FContatoCliente.empty()) {
                w.Null();
            } else {
                w.StartArray();
                for (const TContatoCliente& t : c.FContatoCliente) {
                    header(w, "utCliente.TContatoCliente", id);
                    str(w, "FCd_Contato", t.FCd_Contato);
                    str(w, "FCd_Cliente", t.FCd_Cliente);
                    str(w, "FNo_Contato", t.FNo_Contato);
                    str(w, "FTelefone", t.FTelefone);
                    str(w, "FRamal", t.FRamal);
                    str(w, "FEmail", t.FEmail);
                    w.EndObject();
                    w.EndObject();
                }
                w.EndArray();
            }
            // Closes the customer's "fields" and its envelope, after both nested lists are
            // written.
            w.EndObject();
            w.EndObject();
        }
        w.EndArray();
    }
    // Closes the list's "fields" and the outer envelope, so the document ends with the same two
    // braces as every record.
    w.EndObject();
    w.EndObject();
}

// Aborts the whole run when the two writers produce different bytes, so no figure is ever reported
// for outputs that differ.
void checkSameBytes() {
    std::string ours;
    ClienteToJSON(&customers(), ours);
    rapidjson::StringBuffer theirs;
    handWritten(customers(), theirs);
    if (ours != std::string_view(theirs.GetString(), theirs.GetSize())) {
        std::fprintf(stderr, "the two writers disagree\n");
        std::abort();
    }
}

// The byte check runs once, before the timed loop, so its cost stays out of the measured time.
void BM_Marshal_Customers(benchmark::State& state) {
    checkSameBytes();
    std::string out;
    for (auto _ : state) {
        // Clearing first makes each iteration write the full document from empty instead of
        // appending to the last one.
        out.clear();
        ClienteToJSON(&customers(), out);
        benchmark::DoNotOptimize(out.data());
    }
    // Every iteration writes the same static list, so the last output's size times the iteration
    // count gives the total bytes written.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
    // Reports the document size itself in MB, separate from the throughput.
    state.counters["MB"] = static_cast<double>(out.size()) / 1e6;
}
BENCHMARK(BM_Marshal_Customers)->Unit(benchmark::kMillisecond);

void BM_Marshal_Customers_RapidJsonWriter(benchmark::State& state) {
    rapidjson::StringBuffer buffer;
    for (auto _ : state) {
        // The buffer is reset so each iteration writes one whole document, and GetSize afterwards
        // is the size of one document.
        buffer.Clear();
        handWritten(customers(), buffer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.GetSize()));
}
BENCHMARK(BM_Marshal_Customers_RapidJsonWriter)->Unit(benchmark::kMillisecond);

// About 10 MB of orders as a device uploads them: headers with product and service items.
TPedido order(int n) {
    // Only the customer code depends on n. Each order has eight product items and one service
    // item, and only the first product item has a note.
    TPedido p;
    p.FCd_Cliente = std::to_string(n);
    p.FData = "11/06/2024 14:35:00";
    p.FCd_Operador = "17";
    p.FCd_Forma_Pagto = "2";
    p.FCd_Tipo_Pagto = "1";
    p.FVl_Total = "1234,56";
    p.FObservacao = "Entregar no período da manhã; falar com \"Sr. José\"";
    p.FCd_Estoque = "1";
    p.FTipo_Pedido = "O";
    p.FStatus = "E";
    p.FEncerrarPedido = "N";
    for (int k = 0; k < 8; ++k) {
        TItensPedido& it = p.FItensPedido.emplace_back();
        it.FCd_Produto = "PRD-" + std::to_string(1000 + k);
        it.FQtd_Produto = "2,5";
        it.FVl_Unitario = "19,90";
        it.FObservacao = k == 0 ? "sem cebola" : "";
        it.FTp_Contrato = "C";
    }
    TItensPedidoServico& s = p.FItensPedidoServico.emplace_back();
    s.FCd_Servico = "9";
    s.FQtd_Servico = "1";
    s.FVl_Unitario = "50,00";
    return p;
}

// Builds the upload text once, on the first call, so every unmarshal benchmark parses identical
// bytes.
const std::string& upload() {
    static const std::string json = [] {
        TListaPedido one;
        one.FListaPedido.push_back(order(1));
        // The size of one order includes the list's own envelope, so the count derived from it is
        // only approximate.
        const std::size_t perOrder = marshal(&one).size();
        TListaPedido l;
        // The order count is 10,000,000 / perOrder + 1. For example, with perOrder = 2,500 it
        // builds 4,001 orders, numbered 1 to 4,001.
        for (std::size_t n = 1; n <= 10'000'000 / perOrder + 1; ++n) l.FListaPedido.push_back(order(static_cast<int>(n)));
        return marshal(&l);
    }();
    return json;
}

// Each iteration reads the whole text into a new list, and that list is freed when the iteration
// ends.
void BM_Unmarshal_Orders(benchmark::State& state) {
    const std::string& json = upload();
    std::size_t orders = 0;
    for (auto _ : state) {
        auto lista = JSONToPedido(json);
        // The count comes from the last iteration. It is the same every time, because the text is
        // fixed.
        orders = lista->FListaPedido.size();
        benchmark::DoNotOptimize(lista.get());
    }
    state.counters["orders"] = static_cast<double>(orders);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
    state.counters["MB"] = static_cast<double>(json.size()) / 1e6;
}
BENCHMARK(BM_Unmarshal_Orders)->Unit(benchmark::kMillisecond);

// BaseReaderHandler accepts every event and stores nothing, so this measures tokenizing and UTF-8
// checking alone.
void BM_Unmarshal_Orders_RapidJsonSax(benchmark::State& state) {
    const std::string& json = upload();
    for (auto _ : state) {
        // The stream, handler and reader are rebuilt on each pass, so every parse starts at byte 0
        // with fresh state.
        rapidjson::MemoryStream stream(json.data(), json.size());
        rapidjson::BaseReaderHandler<> handler;
        rapidjson::Reader reader;
        auto result =
            reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(stream, handler);
        // A failed parse aborts the run, so a malformed upload never produces a figure.
        if (!result) std::abort();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_Unmarshal_Orders_RapidJsonSax)->Unit(benchmark::kMillisecond);

// Uses the default flags and differs from the next benchmark only in them. This isolates what the
// iterative and validating flags cost the DOM parse.
void BM_Unmarshal_Orders_RapidJsonDom(benchmark::State& state) {
    const std::string& json = upload();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(json.data(), json.size());
        if (document.HasParseError()) std::abort();
        // Passing the document's address keeps the compiler from dropping a parse whose result is
        // otherwise unused.
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_Unmarshal_Orders_RapidJsonDom)->Unit(benchmark::kMillisecond);

// The DOM parse with the reader's flags (iterative, UTF-8 validated): what a DOM-based reader
// would pay before walking the tree and copying its strings into records.
void BM_Unmarshal_Orders_RapidJsonDomSameFlags(benchmark::State& state) {
    const std::string& json = upload();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
        if (document.HasParseError()) std::abort();
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_Unmarshal_Orders_RapidJsonDomSameFlags)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
