// The method catalogue: decoding from signatures, output order, and the remote interface of
// TServerMethods1 as the devices know it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "server/catalogue.h"
#include "methods/remote_interface.h"
#include "server/server_methods.h"

namespace syncservice::server {
namespace {

// A RemoteModule whose methods cover each signature shape the catalogue decodes: scalar inputs, a
// non-const int64 reference that becomes an output, a Stream result, a void result and a JsonValue
// passed straight through. Because Nothing returns nothing, it records its input in last so the
// test can see that the call happened.
struct Probe : RemoteModule {
    // Joins the four decoded inputs with "|" so one string shows how each was read. For example,
    // "x", 12, true and -9 give "x|12|T|-9", and a bool prints as T or F.
    std::string Concat(const std::string& a, int b, bool c, std::int64_t d) {
        return a + "|" + std::to_string(b) + "|" + (c ? "T" : "F") + "|" + std::to_string(d);
    }
    // The size reference is written, not read, so the catalogue treats it as an output. The return
    // value says whether the JSON is null.
    bool WithOut(const JsonValue& json, std::int64_t& size) {
        size = static_cast<std::int64_t>(json.text.size());
        return json.isNull();
    }
    // Same shape as WithOut but with a Stream result. This lets the tests check how a scalar
    // output and a stream output are ordered and rendered together.
    Stream Pdf(const std::string& text, std::int64_t& Size) {
        Size = static_cast<std::int64_t>(text.size());
        return {text};
    }
    Stream Bytes(const std::string& text) { return {text}; }
    void Nothing(const std::string& text) { last = text; }
    JsonValue Raw(const JsonValue& j) { return j; }
    std::string last;
};

// Registers each probe method with one name per parameter, in signature order, and marks only
// Nothing as Authenticated. Each test builds its own catalogue, so no state is shared between
// tests.
Catalogue probeCatalogue() {
    Catalogue c("Probe");
    c.add("Concat", &Probe::Concat, {"a", "b", "c", "d"});
    c.add("WithOut", &Probe::WithOut, {"json", "size"});
    c.add("Pdf", &Probe::Pdf, {"text", "Size"});
    c.add("Bytes", &Probe::Bytes, {"text"});
    c.add("Nothing", &Probe::Nothing, {"text"}, Access::Authenticated);
    c.add("Raw", &Probe::Raw, {"j"});
    return c;
}

// Dereferences find without a check, so name must already be registered; find returns nullptr for
// unknown names. The outputs collect in out in the order that the invocation emits them.
Outputs call(const Catalogue& c, Probe& p, const char* name, std::vector<Arg> args) {
    Outputs out;
    c.find(name)->invoke(p, args, out);
    return out;
}

TEST(Catalogue, DecodesInputsFromTheSignature) {
    const Catalogue c = probeCatalogue();
    Probe p;
    // Each input arrives in a different Arg form and is decoded to the parameter's type. The path
    // text "TRUE" becomes bool true, and the string "-9" becomes int64 -9.
    auto out = call(c, p, "Concat", {Arg::fromString("x"), Arg::fromNumber("12"), Arg::fromPathText("TRUE"), Arg::fromString("-9")});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data, R"("x|12|T|-9")");
    // Missing inputs are null: the type's empty value.
    out = call(c, p, "Concat", {Arg::fromString("y")});
    // Only a is given here, so b, c and d take their empty values. Traced: "y" | 0 | false → "F" |
    // 0.
    EXPECT_EQ(out[0].data, R"("y|0|F|0")");
    // inputCount counts every parameter here, because Concat has no out or context parameters.
    EXPECT_EQ(c.find("Concat")->inputCount, 4u);
}

TEST(Catalogue, NamesTheParameterThatDoesNotFit) {
    const Catalogue c = probeCatalogue();
    Probe p;
    try {
        // "doze" cannot be decoded as b's int. The error text must name the parameter by its
        // registered name.
        call(c, p, "Concat", {Arg::fromString("x"), Arg::fromString("doze")});
        FAIL();
    } catch (const ParamError& e) {
        EXPECT_NE(std::string(e.what()).find("parameter b"), std::string::npos) << e.what();
    }
    // A JSON object cannot fill the string parameter a.
    EXPECT_THROW(call(c, p, "Concat", {Arg::fromJson("{}")}), ParamError);
    // 4294967296 is one past the largest unsigned 32-bit value, so it overflows b's int and is
    // refused instead of wrapping. The null a ahead of it is accepted.
    EXPECT_THROW(call(c, p, "Concat", {Arg::null(), Arg::fromNumber("4294967296")}), ParamError);
}

TEST(Catalogue, PutsOutParametersBeforeTheReturnValue) {
    const Catalogue c = probeCatalogue();
    Probe p;
    auto out = call(c, p, "WithOut", {Arg::fromJson(R"({"a":1})")});
    ASSERT_EQ(out.size(), 2u);
    // The text {"a":1} is 7 characters long, so the out value 7 comes first. The return value
    // follows: false, because the JSON is not null.
    EXPECT_EQ(out[0].data, "7");
    EXPECT_EQ(out[1].data, "false");
    // Only json counts as an input; size's role is Out and is never read from the arguments.
    EXPECT_EQ(c.find("WithOut")->inputCount, 1u);
    EXPECT_EQ(c.find("WithOut")->params[1].role, ParamRole::Out);

    out = call(c, p, "Pdf", {Arg::fromString("%PDF")});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, Output::Kind::Json);
    EXPECT_EQ(out[0].data, "4");
    EXPECT_EQ(out[1].kind, Output::Kind::Stream);
    EXPECT_EQ(out[1].data, "%PDF");
    // In the combined result, the out value comes first and the stream is written as a JSON array
    // of its byte values.
    EXPECT_EQ(resultJson(out), R"({"result":[4,[37,80,68,70]]})");
}

TEST(Catalogue, ResultKinds) {
    const Catalogue c = probeCatalogue();
    Probe p;
    // A void method adds no output at all, not even a null one.
    auto out = call(c, p, "Nothing", {Arg::fromString("z")});
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(p.last, "z");
    out = call(c, p, "Raw", {Arg::fromJson(R"({"x":[1,2]})")});
    EXPECT_EQ(out.at(0).data, R"({"x":[1,2]})");
    // With no arguments, j is a null JsonValue, and returning it unchanged serialises as null.
    out = call(c, p, "Raw", {});
    EXPECT_EQ(out.at(0).data, "null");
    out = call(c, p, "Bytes", {Arg::fromString("ab")});
    EXPECT_EQ(out.at(0).kind, Output::Kind::Stream);
}

TEST(Catalogue, LooksNamesUpCaseInsensitivelyAndOnlyOnce) {
    Catalogue c = probeCatalogue();
    // Lookup ignores case and returns the same entry for either spelling. It matches only the
    // whole name, so a longer name that starts with it finds nothing.
    EXPECT_EQ(c.find("concat"), c.find("CONCAT"));
    EXPECT_NE(c.find("concat"), nullptr);
    EXPECT_EQ(c.find("Concatenate"), nullptr);
    EXPECT_EQ(c.find("Nothing")->access, Access::Authenticated);
    // A name that differs from an existing one only in case counts as a duplicate and is refused.
    // This is why c is not const here.
    EXPECT_THROW(c.add("concat", &Probe::Bytes, {"text"}), std::logic_error);
}

// The remote interface as the devices call it.
const std::vector<std::string> kDownloads = {
    "Cliente", "Operador", "Modulo", "Produto", "Grupo_Produto", "Estoque", "Tabela_Preco", "Escalonado", "Codigo_Barra",
    "ContratoProduto", "Pagamento", "StatusCancela", "Mesa", "Comanda", "ProdutoComplemento", "Grupo_Restaurante",
    "Produto_Restaurante", "ImagemProduto_Restaurante", "Produto_Semana", "OperadorTecnica", "Servico", "Inventario",
    "Inventario_barra", "ColetaNota", "ColetaTipo", "ColetaProduto", "ColetaProdutoCliente", "ItemColetaResiduo",
    "ItemColetaReciclado", "Cotacao_new", "Produtos_Cotacao_new", "NrSerie_Cotacao_new", "Espelho_Entrada",
    "Transportadora", "ClienteLogistica", "Logistica", "FornecedorLogistica", "VeiculoTransportadora", "DadosBasico",
    "Dinamico", "Parametro", "Imagem_Produto", "Historico_Pedido", "Historico_Itens", "OrdemServico", "Coleta"};
// The methods that are not list downloads. Each name in kDownloads instead yields a pair of
// entries, GetJSONLista<name> and GetLista<name>.
const std::vector<std::string> kOthers = {
    "SincronizarPedido", "SincronizarControleClienteComanda", "SincronizarLancamento", "SincronizarFechamentoRestaurante",
    "SincronizarApropriacao", "SincronizarFotos", "SincronizarInventario", "SincronizarLogistica",
    "SincronizarLogisticaAusencia", "SincronizarKM_Informado", "SincronizarColeta", "SincronizarCotacao_new",
    "SincronizarCompra", "SincronizarEspelho", "CancelaPedido", "GerarPDF", "SolicitaFechamentoRestaurante",
    "VerificaStatusComandaMesa", "AtualizaProdutoInventario", "RetornaQtdProdutoInventario", "RetornaSQLItensLogistica",
    "DesignaLogisticaTransportadora", "F_Movimenta_Numero_de_Serie", "F_Gera_Lote", "RetornaSelect", "EchoString",
    "ReverseString", "FormataFone", "MudaSQL", "ProximoCodigo", "Checa_Parametro", "RemoveArquivo", "P_Gera_Log"};

// Keeps the parameter names in signature order, so comparisons also check order.
std::vector<std::string> paramNames(const MethodEntry& e) {
    std::vector<std::string> out;
    for (const auto& p : e.params) out.push_back(p.name);
    return out;
}

TEST(ServerMethodsCatalogue, HoldsExactlyTheRemoteInterface) {
    const Catalogue& c = methods::remoteInterface();
    EXPECT_EQ(c.className(), "TServerMethods1");
    std::set<std::string> expected(kOthers.begin(), kOthers.end());
    for (const auto& d : kDownloads) {
        expected.insert("GetJSONLista" + d);
        expected.insert("GetLista" + d);
    }
    std::set<std::string> got;
    for (const auto& e : c.entries()) got.insert(e.name);
    // The set comparison alone would hide a repeated entry. The size check rules that out: 46
    // downloads × 2 + 33 others = 125.
    EXPECT_EQ(got, expected);
    EXPECT_EQ(c.size(), 125u);
}

TEST(ServerMethodsCatalogue, ListBuildersTakeTheirWrappersParameters) {
    const Catalogue& c = methods::remoteInterface();
    const std::vector<std::string> standard = {"vData", "vCd_Operador", "vTipo", "vInicio", "vFim"};
    for (const auto& d : kDownloads) {
        const MethodEntry* wrapper = c.find("GetJSONLista" + d);
        const MethodEntry* builder = c.find("GetLista" + d);
        ASSERT_TRUE(wrapper && builder) << d;
        // Each wrapper and its builder must take the same parameters in the same order and both
        // return json.
        EXPECT_EQ(paramNames(*wrapper), paramNames(*builder)) << d;
        EXPECT_EQ(wrapper->resultType, "json") << d;
        EXPECT_EQ(builder->resultType, "json") << d;
    }
    EXPECT_EQ(paramNames(*c.find("GetJSONListaCliente")), standard);
    // Index 3 is vInicio in the standard list, and its type is integer.
    EXPECT_EQ(c.find("GetJSONListaCliente")->params[3].type, "integer");
    // GetListaLogistica differs from the standard list at index 1.
    EXPECT_EQ(paramNames(*c.find("GetListaLogistica"))[1], "vCd_Transportadora");
    EXPECT_EQ(paramNames(*c.find("GetJSONListaParametro")), std::vector<std::string>{"vModulo"});
}

TEST(ServerMethodsCatalogue, SignaturesThatMatterOnTheWire) {
    const Catalogue& c = methods::remoteInterface();
    const MethodEntry& pedido = *c.find("SincronizarPedido");
    // The second parameter is an out parameter, so only the json input counts.
    EXPECT_EQ(pedido.inputCount, 1u);
    EXPECT_EQ(pedido.params[0].type, "json");
    EXPECT_EQ(pedido.params[1].role, ParamRole::Out);
    EXPECT_EQ(pedido.resultType, "boolean");

    const MethodEntry& pdf = *c.find("GerarPDF");
    // Four inputs followed by an out parameter at index 4 and a stream result: the same shape as
    // the probe's Pdf.
    EXPECT_EQ(pdf.inputCount, 4u);
    EXPECT_EQ(pdf.params[4].role, ParamRole::Out);
    EXPECT_EQ(pdf.resultType, "stream");

    const MethodEntry& serie = *c.find("F_Movimenta_Numero_de_Serie");
    EXPECT_EQ(serie.params.size(), 19u);
    // A Context parameter is supplied by the server, not by the caller. That is why inputCount is
    // 18 out of 19 parameters.
    EXPECT_EQ(serie.params[0].role, ParamRole::Context);
    EXPECT_EQ(serie.inputCount, 18u);

    const MethodEntry& checa = *c.find("Checa_Parametro");
    EXPECT_EQ(checa.inputCount, 3u);
    EXPECT_EQ(checa.params[1].type, "boolean");
    EXPECT_EQ(c.find("MudaSQL")->resultType, "void");

    // Only these two are kept from anonymous clients.
    std::set<std::string> restricted;
    // Gathers every entry that requires authentication, so the check fails if any other method
    // gains or loses the restriction.
    for (const auto& e : c.entries())
        if (e.access == Access::Authenticated) restricted.insert(e.name);
    EXPECT_EQ(restricted, (std::set<std::string>{"RemoveArquivo", "F_Movimenta_Numero_de_Serie"}));
}

}  // namespace
}  // namespace syncservice::server
