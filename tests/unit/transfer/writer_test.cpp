// The JSON the marshaller writes for downloads.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <random>
#include <string>
#include <vector>

#include "transfer/json_writer.h"
#include "transfer/utCliente.h"
#include "transfer/utModulo.h"
#include "transfer/utOrdemServico.h"

namespace syncservice::transfer {
namespace {

// Fills four fields and leaves FQtd_Registro empty, which the writer still emits as "".
TModulo modulo(std::string code, std::string description) {
    TModulo m;
    m.FCd_Modulo = std::move(code);
    m.FDescricao = std::move(description);
    m.FAcesso = "S";
    m.FCd_Operador = "7";
    return m;
}

TEST(JsonWriter, TwoModulesReadExactlyAsDevicesExpect) {
    TListaModulo lista;
    lista.FListaModulo = {modulo("1", "Vendas"), modulo("2", "Restaurante")};
    // The writer emits no whitespace and writes fields in a fixed order, and every object has
    // type, id and fields. The list gets id 1 and the two modules get 2 and 3.
    EXPECT_EQ(ModuloToJSON(&lista),
              R"({"type":"utModulo.TListaModulo","id":1,"fields":{"FListaModulo":[)"
              R"({"type":"utModulo.TModulo","id":2,"fields":{"FCd_Modulo":"1","FDescricao":"Vendas",)"
              R"("FAcesso":"S","FCd_Operador":"7","FQtd_Registro":""}},)"
              R"({"type":"utModulo.TModulo","id":3,"fields":{"FCd_Modulo":"2","FDescricao":"Restaurante",)"
              R"("FAcesso":"S","FCd_Operador":"7","FQtd_Registro":""}}]}})");
}

TEST(JsonWriter, NullListEmptyListAndEmptyNestedLists) {
    // A null pointer gives the bare literal null, while an empty list object still gets its
    // envelope with the empty vector written as null, not [].
    EXPECT_EQ(ClienteToJSON(nullptr), "null");

    TListaCliente empty;
    EXPECT_EQ(ClienteToJSON(&empty), R"({"type":"utCliente.TListaCliente","id":1,"fields":{"FListaCliente":null}})");

    TListaCliente one;
    one.FListaCliente.emplace_back().FCd_Cliente = "10";
    const std::string json = ClienteToJSON(&one);
    // Within a record, an unset text field is written as "" and each empty nested list as null.
    EXPECT_NE(json.find(R"("FNome_Cliente":"")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("FEnderecoCliente":null,"FContatoCliente":null)"), std::string::npos) << json;
}

TEST(JsonWriter, AppendsToTheCallersBuffer) {
    TListaModulo lista;
    lista.FListaModulo = {modulo("1", "Vendas")};
    std::string out = R"({"result":[)";
    ModuloToJSON(&lista, out);
    // The buffer overload appends without clearing what is already there. Because append returns
    // the string, the null is written after the comma, and the result must equal what the
    // string-returning overload gives.
    ModuloToJSON(nullptr, out.append(","));
    EXPECT_EQ(out, R"({"result":[)" + ModuloToJSON(&lista) + ",null");
}

// Collects every "id" in document order, checking each object's member order on the way.
void collectIds(const rapidjson::Value& value, std::vector<std::uint64_t>& ids) {
    if (value.IsArray()) {
        for (const auto& element : value.GetArray()) collectIds(element, ids);
        return;
    }
    // Strings and other scalars hold no ids.
    if (!value.IsObject()) return;
    auto member = value.MemberBegin();
    // ASSERT_EQ in a void function only returns from this call, so a malformed object stops its
    // own subtree but not the walk over its siblings.
    ASSERT_EQ(value.MemberCount(), 3u);
    EXPECT_STREQ(member[0].name.GetString(), "type");
    EXPECT_STREQ(member[1].name.GetString(), "id");
    EXPECT_STREQ(member[2].name.GetString(), "fields");
    ids.push_back(member[1].value.GetUint64());
    // Recursing only into field values, after recording the object's own id, collects the ids in
    // depth-first preorder.
    for (const auto& field : member[2].value.GetObject()) collectIds(field.value, ids);
}

std::vector<std::uint64_t> idsOf(const std::string& json) {
    rapidjson::Document document;
    // A parse error is reported but not fatal; collectIds then runs on whatever the document
    // holds.
    document.Parse(json.data(), json.size());
    EXPECT_FALSE(document.HasParseError()) << json;
    std::vector<std::uint64_t> ids;
    collectIds(document, ids);
    return ids;
}

TEST(JsonWriter, NumbersObjectsDepthFirst) {
    TListaModulo flat;
    flat.FListaModulo = {modulo("1", "a"), modulo("2", "b"), modulo("3", "c")};
    // The list takes id 1 and the three modules take 2 to 4.
    EXPECT_EQ(idsOf(ModuloToJSON(&flat)), (std::vector<std::uint64_t>{1, 2, 3, 4}));

    // Two service orders, the first with two appropriations of which the first has two worked
    // intervals, and a photo: the ids follow the depth-first walk.
    TListaOrdemServico lista;
    TOrdemServico& first = lista.FListaOrdemServico.emplace_back();
    first.FNreg = "first";
    TOrdemServicoApropriado& withHours = first.FOrdemServicoApropriado.emplace_back();
    withHours.FCd_Serv_Apro_Orc = "withHours";
    withHours.FOrdemServicoHora.resize(2);
    withHours.FOrdemServicoHora[0].FCd_Ordem_Servico_Hora = "h1";
    withHours.FOrdemServicoHora[1].FCd_Ordem_Servico_Hora = "h2";
    first.FOrdemServicoApropriado.emplace_back().FCd_Serv_Apro_Orc = "noHours";
    first.FOrdemServicoFoto.emplace_back().FImagem = "photo";
    lista.FListaOrdemServico.emplace_back().FNreg = "second";
    const std::string json = OrdemServicoToJSON(&lista);
    // Eight objects in preorder: list 1, first order 2, withHours 3, its hours 4 and 5, noHours 6,
    // photo 7, second order 8. The appropriations are numbered before the photo, so a record's
    // lists are walked in field order.
    EXPECT_EQ(idsOf(json), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Takes the nearest "id": before the quoted value as that record's own id. This only holds if
    // the field is written before the record's nested lists. std::stoi reads the digits and stops
    // at the comma.
    auto idBefore = [&](const std::string& value) {
        const auto at = json.find("\"" + value + "\"");
        const auto id = json.rfind("\"id\":", at);
        return std::stoi(json.substr(id + 5));
    };
    EXPECT_EQ(idBefore("first"), 2);
    EXPECT_EQ(idBefore("withHours"), 3);
    EXPECT_EQ(idBefore("h1"), 4);
    EXPECT_EQ(idBefore("h2"), 5);
    EXPECT_EQ(idBefore("noHours"), 6);
    EXPECT_EQ(idBefore("photo"), 7);
    EXPECT_EQ(idBefore("second"), 8);
}

// appendJsonString appends the quoted, escaped text, so out holds exactly one JSON string.
std::string jsonString(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

struct EscapeCase {
    const char* name;
    std::string text;
    std::string json;
};

TEST(JsonWriter, EscapesEveryCharacterTheDatabaseCanReturn) {
    const std::string fffd = "\xEF\xBF\xBD";
    // Each invalid piece becomes one U+FFFD. A valid but incomplete prefix counts as one piece: E2
    // 82 at the end gives one. A byte that can never continue a sequence is its own piece.
    // Overlong C0 AF gives two, because C0 never starts a valid sequence and AF is then a lone
    // continuation byte. E0 80 AF gives three, because E0 cannot be followed by 80.
    const std::vector<EscapeCase> cases = {
        {"empty", "", R"("")"},
        {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
        {"slash and DEL stay", "a/b\x7F", "\"a/b\x7F\""},
        {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"other controls", std::string("\x00\x01\x1F", 3), R"("\u0000\u0001\u001F")"},
        {"two-byte UTF-8", "S\xC3\xA3o Jo\xC3\xA3o", "\"S\xC3\xA3o Jo\xC3\xA3o\""},
        {"three- and four-byte UTF-8", "\xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"largest code point", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
        {"Windows-1252 byte", "Jo\xE3o", "\"Jo" + fffd + "o\""},
        {"lone continuation byte", "a\x80z", "\"a" + fffd + "z\""},
        {"truncated at the end", "a\xE2\x82", "\"a" + fffd + "\""},
        {"truncated before ASCII", "\xE2\x82\"", "\"" + fffd + "\\\"\""},
        {"overlong form", "\xC0\xAF", "\"" + fffd + fffd + "\""},
        {"overlong three-byte form", "\xE0\x80\xAF", "\"" + fffd + fffd + fffd + "\""},
        {"surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
        {"invalid lead bytes", "\xF5\xFF", "\"" + fffd + fffd + "\""},
    };
    for (const auto& c : cases) {
        const std::string json = jsonString(c.text);
        EXPECT_EQ(json, c.json) << c.name;
        rapidjson::Document document;
        // kParseValidateEncodingFlag makes RapidJSON reject invalid UTF-8, so every case's output
        // is checked to be well-formed, replacement characters included.
        document.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
        EXPECT_FALSE(document.HasParseError()) << c.name << ": not valid JSON";
    }
}

// For well-formed UTF-8 the writer's bytes equal those of RapidJSON's Writer, and the text
// reads back unchanged.
TEST(JsonWriter, MatchesRapidJsonWriterOnRandomText) {
    // A fixed seed makes every run test the same 2000 texts.
    std::mt19937 random(20240611);
    // Only whole, well-formed sequences are listed, so any concatenation stays valid UTF-8. The
    // NUL is built with std::string(1, '\0') because a "\0" literal would convert to an empty
    // string.
    const std::vector<std::string> pieces = {"a", "Z", "0", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\x1F",
                                             std::string(1, '\0'), "\xC3\xA7", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // Lengths run from 0 to 39 pieces, so the empty text occurs too.
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        // Passing the length keeps embedded NULs, which a NUL-terminated call would cut off.
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        const std::string json = jsonString(text);
        ASSERT_EQ(json, std::string(buffer.GetString(), buffer.GetSize()));
        rapidjson::Document document;
        document.Parse(json.data(), json.size());
        // Using GetStringLength instead of a C string keeps embedded NULs in the comparison.
        ASSERT_EQ(std::string(document.GetString(), document.GetStringLength()), text);
    }
}

}  // namespace
}  // namespace syncservice::transfer
