// Reading what devices upload: the accepted forms, "ref", the two lenient choices, and the
// errors, each with the place where it was found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings.h"
#include "transfer/json_reader.h"
#include "transfer/json_writer.h"
#include "transfer/utInventario_conferido.h"
#include "transfer/utPedido.h"

namespace syncservice::transfer {
namespace {

// An order as a device writes it: members of "fields" left out, in another order, and with
// whitespace; the first item carries only some of its fields.
const char* const kOrder = R"({
  "type": "utPedido.TListaPedido", "id": 1,
  "fields": {
    "FListaPedido": [
      { "fields": {
          "FCd_Cliente": "42", "FTipo_Pedido": "O", "FObservacao": "entregar \"cedo\"\nS\u00e3o Paulo \ud83d\ude00",
          "FItensPedido": [
            {"type": "utPedido.TItensPedido", "id": 3, "fields": {"FCd_Produto": "P1", "FQtd_Produto": "2,5"}},
            {"type": "utPedido.TItensPedido", "id": 4, "fields": {"FCd_Produto": "P2", "FQtd_Produto": "1"}}
          ],
          "FItensPedidoServico": null
        },
        "id": 2, "type": "utPedido.TPedido" }
    ]
  }
})";

TEST(JsonReader, ReadsAnOrderAsDevicesWriteIt) {
    const auto lista = JSONToPedido(kOrder);
    ASSERT_NE(lista, nullptr);
    ASSERT_EQ(lista->FListaPedido.size(), 1u);
    const TPedido& pedido = lista->FListaPedido[0];
    EXPECT_EQ(pedido.FCd_Cliente, "42");
    EXPECT_EQ(pedido.FTipo_Pedido, "O");
    EXPECT_EQ(pedido.FObservacao, "entregar \"cedo\"\nS\xC3\xA3o Paulo \xF0\x9F\x98\x80");
    // Fields are matched by name, not by position, so the shuffled member order and the whitespace
    // in kOrder do not matter and the missing fields keep their default empty text.
    EXPECT_EQ(pedido.FCd_Operador, "");  // omitted fields stay empty
    EXPECT_EQ(pedido.FStatus, "");
    ASSERT_EQ(pedido.FItensPedido.size(), 2u);
    EXPECT_EQ(pedido.FItensPedido[0].FCd_Produto, "P1");
    EXPECT_EQ(pedido.FItensPedido[0].FQtd_Produto, "2,5");
    EXPECT_EQ(pedido.FItensPedido[0].FVl_Unitario, "");
    EXPECT_EQ(pedido.FItensPedido[1].FCd_Produto, "P2");
    // JSON null for a list field gives an empty vector, the same result as leaving the field out.
    EXPECT_TRUE(pedido.FItensPedidoServico.empty());
}

// A root of JSON null yields nullptr rather than an empty list object, and whitespace around it is
// allowed.
TEST(JsonReader, JsonNullGivesNoList) {
    EXPECT_EQ(JSONToPedido("null"), nullptr);
    EXPECT_EQ(JSONToInventario_conferido(" null \n"), nullptr);
}

TEST(JsonReader, RefCopiesAnEarlierCompleteObject) {
    // Item 4 refers to item 3; order 5 refers to order 2 with its items, without "type".
    const auto lista = JSONToPedido(R"({"type":"utPedido.TListaPedido","id":1,"fields":{"FListaPedido":[
        {"type":"utPedido.TPedido","id":2,"fields":{"FCd_Cliente":"7","FItensPedido":[
            {"type":"utPedido.TItensPedido","id":3,"fields":{"FCd_Produto":"P1"}},
            {"type":"utPedido.TItensPedido","ref":3}]}},
        {"ref":2}]}})");
    ASSERT_NE(lista, nullptr);
    ASSERT_EQ(lista->FListaPedido.size(), 2u);
    const TPedido& first = lista->FListaPedido[0];
    ASSERT_EQ(first.FItensPedido.size(), 2u);
    EXPECT_EQ(first.FItensPedido[1].FCd_Produto, "P1");
    // The second order is a complete copy of the first, including its two items, and one of those
    // items was itself a ref, so a ref reproduces the whole finished subtree of the object it
    // names.
    EXPECT_EQ(lista->FListaPedido[1], first);
}

TEST(JsonReader, LenientWhereTheWriterIsFixed) {
    // An empty array reads like null; members that name no field, and members of an object
    // besides type/id/ref/fields, are skipped whatever they hold; null leaves a text field empty.
    const auto lista = JSONToPedido(R"({"type":"utPedido.TListaPedido","id":1,"extra":{"a":[1,{"b":null}]},
        "fields":{"FListaPedido":[{"type":"utPedido.TPedido","id":2,"fields":{
            "FCd_Cliente":"7","FNovoCampo":{"x":[true,false,1.5,"s",null]},"FObservacao":null,
            "FItensPedido":[],"FOutro":[[]]}}]}})");
    ASSERT_NE(lista, nullptr);
    ASSERT_EQ(lista->FListaPedido.size(), 1u);
    EXPECT_EQ(lista->FListaPedido[0].FCd_Cliente, "7");
    EXPECT_EQ(lista->FListaPedido[0].FObservacao, "");
    // An empty array for FItensPedido reads the same as null, so the reader's output cannot tell
    // the two apart.
    EXPECT_TRUE(lista->FListaPedido[0].FItensPedido.empty());
}

struct ErrorCase {
    const char* name;
    std::string json;
    // The message is matched as a substring, so each case still passes when the reader adds
    // context around it, such as the byte position checked below.
    const char* message;  // part of the error text
};

// Puts the given members inside the "fields" of one order with id 2, inside a list with id 1. The
// duplicate id case and the enclosing ref case rely on these two ids already being taken.
std::string pedidoWith(const std::string& fields) {
    return R"({"type":"utPedido.TListaPedido","id":1,"fields":{"FListaPedido":[{"type":"utPedido.TPedido","id":2,"fields":{)" +
           fields + "}}]}}";
}
// The given text becomes the elements of FItensPedido of that order, so each element sits inside
// the order, which sits inside the list.
std::string itemsWith(const std::string& items) { return pedidoWith(R"("FItensPedido":[)" + items + "]"); }

TEST(JsonReader, RejectsWhatIsNotAnUploadOfTheUnit) {
    const std::string item3 = R"({"type":"utPedido.TItensPedido","id":3,"fields":{}})";
    // Two cases here behave differently on purpose. A lone high surrogate escape fails as invalid
    // JSON, while a lone low surrogate escape gets a message that names the field. A ref must name
    // an object that was finished earlier in the text: a later id counts as unseen, and order 2
    // cannot be named from inside itself.
    const std::vector<ErrorCase> cases = {
        {"broken JSON", R"({"type":"utPedido.TListaPedido",)", "invalid JSON"},
        {"empty text", "", "invalid JSON"},
        {"text after the document", R"({"type":"utPedido.TListaPedido","id":1,"fields":{}} x)", "invalid JSON"},
        {"invalid UTF-8", pedidoWith("\"FCd_Cliente\":\"Jo\xE3o\""), "invalid JSON"},
        {"high surrogate escape alone", pedidoWith(R"("FCd_Cliente":"a\uD83Db")"), "invalid JSON"},
        {"low surrogate escape alone", pedidoWith(R"("FCd_Cliente":"a\uDE00b")"),
         "field FCd_Cliente of utPedido.TPedido holds an unpaired surrogate escape"},
        {"root array", "[]", "must be an object or null, not an array"},
        {"root string", R"("x")", "must be an object or null, not a string"},
        {"root number", "12", "must be an object or null, not a number"},
        {"root of another unit", R"({"type":"utCliente.TListaCliente","id":1,"fields":{}})",
         "holds a utCliente.TListaCliente, not a utPedido.TListaPedido"},
        {"root is a record", R"({"type":"utPedido.TPedido","id":1,"fields":{}})", "holds a utPedido.TPedido"},
        {"unknown root type", R"({"type":"utPedido.TListaPedidoX","id":1,"fields":{}})", "unknown type"},
        {"unknown nested type", itemsWith(R"({"type":"utNada.TNada","id":3,"fields":{}})"),
         "unknown type \"utNada.TNada\""},
        {"record of another class in a list", itemsWith(R"({"type":"utPedido.TItensPedidoServico","id":3,"fields":{}})"),
         "a utPedido.TItensPedidoServico stands where a utPedido.TItensPedido belongs"},
        {"neither id nor ref", itemsWith(R"({"type":"utPedido.TItensPedido","fields":{}})"),
         R"(object without "id" or "ref": "{"type":"utPedido.TItensPedido","fields":{}}")"},
        {"ref to an unseen id", itemsWith(R"({"type":"utPedido.TItensPedido","ref":9})"),
         "\"ref\" 9 names no object defined before it"},
        {"ref to a later id", itemsWith(R"({"ref":4},)" + std::string(R"({"type":"utPedido.TItensPedido","id":4,"fields":{}})")),
         "\"ref\" 4 names no object defined before it"},
        {"ref to an enclosing object", itemsWith(R"({"ref":2})"), "\"ref\" 2 names an object that encloses it"},
        {"ref to another class",
         pedidoWith(R"("FItensPedidoServico":[{"type":"utPedido.TItensPedidoServico","id":3,"fields":{}}],)"
                    R"("FItensPedido":[{"ref":3}])"),
         "\"ref\" 3 names a utPedido.TItensPedidoServico where a utPedido.TItensPedido belongs"},
        {"ref with a wrong type", itemsWith(item3 + R"(,{"type":"utPedido.TPedido","ref":3})"),
         "a utPedido.TPedido stands where a utPedido.TItensPedido belongs"},
        {"duplicate id", itemsWith(R"({"type":"utPedido.TItensPedido","id":2,"fields":{}})"), "duplicate id 2"},
        {"id as text", R"({"type":"utPedido.TListaPedido","id":"1","fields":{}})",
         "\"id\" must be a non-negative integer, not a string"},
        {"negative id", R"({"type":"utPedido.TListaPedido","id":-1,"fields":{}})", "\"id\" must be a non-negative integer"},
        {"fractional ref", itemsWith(R"({"ref":1.5})"), "\"ref\" must be a non-negative integer, not a number"},
        {"no type", R"({"id":1,"fields":{}})", "object 1 has no \"type\""},
        {"no fields", R"({"type":"utPedido.TListaPedido","id":1})", "object 1 has no \"fields\""},
        {"type as number", R"({"type":5,"id":1,"fields":{}})", "\"type\" must be a string, not a number"},
        {"fields as array", R"({"type":"utPedido.TListaPedido","id":1,"fields":[]})",
         "\"fields\" of a utPedido.TListaPedido must be an object, not an array"},
        {"member twice", R"({"type":"utPedido.TListaPedido","id":1,"id":2,"fields":{}})", "member \"id\" appears twice"},
        {"field twice", pedidoWith(R"("FCd_Cliente":"1","FCd_Cliente":"2")"),
         "field FCd_Cliente appears twice in one utPedido.TPedido"},
        {"number for text", pedidoWith(R"("FCd_Cliente":42)"),
         "field FCd_Cliente of utPedido.TPedido must be a string, not a number"},
        {"boolean for text", pedidoWith(R"("FStatus":true)"), "field FStatus of utPedido.TPedido must be a string, not a boolean"},
        {"object for text", pedidoWith(R"("FStatus":{})"), "must be a string, not an object"},
        {"array for text", pedidoWith(R"("FStatus":["E"])"), "must be a string, not an array"},
        {"text for a list", pedidoWith(R"("FItensPedido":"P1")"),
         "field FItensPedido of utPedido.TPedido must be an array of objects or null, not a string"},
        {"object for a list", pedidoWith(R"("FItensPedido":)" + item3), "must be an array of objects or null, not an object"},
        {"null element", itemsWith("null"),
         "an element of FItensPedido of utPedido.TPedido must be a utPedido.TItensPedido object, not null"},
        {"text element", itemsWith(R"("P1")"), "must be a utPedido.TItensPedido object, not a string"},
        {"array element", itemsWith("[]"), "must be a utPedido.TItensPedido object, not an array"},
    };
    // Each case must throw ConversionError. Any other exception type would escape this loop and
    // abort the test rather than report the case's name.
    for (const auto& c : cases) {
        try {
            JSONToPedido(c.json);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ConversionError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
            // Every error, not only parse errors, must carry a "(at byte " position.
            EXPECT_NE(message.find("(at byte "), std::string::npos) << c.name << ": " << message;
        }
    }
}

TEST(JsonReader, MessagesQuoteDeviceTextOnOneShortLine) {
    try {
        // The item has no id or ref, so the error quotes the device's object. Here that object
        // holds 300 spaces and a line break, and the message must still have no newline and stay
        // under 200 characters, so the quoted text has to be collapsed or cut.
        JSONToPedido(itemsWith(R"({"type":"utPedido.TItensPedido",)" + std::string(300, ' ') + "\n\"fields\":{}}"));
        FAIL();
    } catch (const ConversionError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.find('\n'), std::string::npos);
        EXPECT_LT(message.size(), 200u);
    }
}

TEST(JsonReader, LimitsDepthAndSize) {
    const std::string order = itemsWith(R"({"type":"utPedido.TItensPedido","id":3,"fields":{}})");
    EXPECT_NE(JSONToPedido(order), nullptr);  // 7 levels deep

    ReadLimits shallow;
    // One level below what the order needs, so reading must now fail, and the message must name
    // the configured limit.
    shallow.maxDepth = 6;
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the
    // ConversionError it expects.
    EXPECT_THROW(
        {
            try {
                JSONToPedido(order, shallow);
            } catch (const ConversionError& e) {
                EXPECT_NE(std::string(e.what()).find("nesting deeper than 6 levels"), std::string::npos) << e.what();
                throw;
            }
        },
        ConversionError);

    // Deep nesting inside a skipped member counts too, and very deep input fails cleanly.
    for (const std::size_t depth : {65, 1000000}) {
        const std::string deep = R"({"type":"utPedido.TListaPedido","id":1,"x":)" + std::string(depth, '[') +
                                 std::string(depth, ']') + R"(,"fields":{}})";
        EXPECT_THROW(JSONToPedido(deep), ConversionError) << depth;
    }

    ReadLimits small;
    // One byte under the document's size is rejected, and the message quotes that limit.
    small.maxBytes = order.size() - 1;
    try {
        JSONToPedido(order, small);
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("more than the limit of " + std::to_string(small.maxBytes)),
                  std::string::npos);
    }
    small.maxBytes = order.size();
    // A limit equal to the document's size is accepted, so a document of exactly maxBytes bytes
    // passes.
    EXPECT_NE(JSONToPedido(order, small), nullptr);
}

TEST(JsonReader, RefCopiesCountAgainstTheSizeLimit) {
    // Order 2 holds item 3 and a thousand refs to it; every further ref to order 2 copies a
    // thousand items again. A short document could so ask for millions of records.
    auto document = [](int orderRefs) {
        // Each order copy holds 1001 items: item 3 plus 1000 refs to it.
        std::string items = R"({"type":"utPedido.TItensPedido","id":3,"fields":{"FCd_Produto":"P"}})";
        for (int i = 0; i < 1000; ++i) items += R"(,{"ref":3})";
        std::string orders = R"({"type":"utPedido.TPedido","id":2,"fields":{"FItensPedido":[)" + items + "]}}";
        for (int i = 0; i < orderRefs; ++i) orders += R"(,{"ref":2})";
        return R"({"type":"utPedido.TListaPedido","id":1,"fields":{"FListaPedido":[)" + orders + "]}}";
    };
    ReadLimits limits;
    // 1 << 20 is 1048576, the figure the error below must quote.
    limits.maxBytes = 1 << 20;

    // document(5) gives 6 orders of 1001 items, 6006 item records, which stays under the limit.
    const auto lista = JSONToPedido(document(5), limits);
    ASSERT_NE(lista, nullptr);
    ASSERT_EQ(lista->FListaPedido.size(), 6u);
    // The last order is the fifth ref to order 2, and its last item is the thousandth ref copy of
    // item 3.
    EXPECT_EQ(lista->FListaPedido[5].FItensPedido.size(), 1001u);
    EXPECT_EQ(lista->FListaPedido[5].FItensPedido[1000].FCd_Produto, "P");

    try {
        // document(1000) is still a short text, but it asks for 1001 orders of 1001 items, over a
        // million records. The bytes of the copies must be counted against maxBytes, so this is
        // rejected even though the text itself is small.
        JSONToPedido(document(1000), limits);
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("beyond the limit of 1048576 bytes"), std::string::npos) << e.what();
    }
}

TEST(JsonReader, LimitsFromSettings) {
    Settings settings;
    const ReadLimits defaults = ReadLimits::fromSettings(settings);
    EXPECT_EQ(defaults.maxDepth, 64u);
    // 256u << 20 is 268435456 bytes.
    EXPECT_EQ(defaults.maxBytes, 256u << 20);
    settings.set("json-max-depth", "12");
    settings.set("json-max-bytes", "1000");
    const ReadLimits set = ReadLimits::fromSettings(settings);
    EXPECT_EQ(set.maxDepth, 12u);
    EXPECT_EQ(set.maxBytes, 1000u);
    settings.set("json-max-depth", "0");
    // A zero depth is refused when the settings are read, with std::invalid_argument rather than
    // ConversionError.
    EXPECT_THROW(ReadLimits::fromSettings(settings), std::invalid_argument);
}

}  // namespace
}  // namespace syncservice::transfer
