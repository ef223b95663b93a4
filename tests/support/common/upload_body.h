#pragma once
// The JSON documents devices upload (the one parameter of the Sincronizar* methods), written as the
// devices' marshaller writes them: transfer objects {"type":"<unit>.<class>","id":n,"fields":{...}}
// numbered from 1 in the order they are written, fields in the order they were given, texts as
// JSON strings with only '"' and '\' escaped (every other byte goes as it stands), and an empty
// list of objects as null.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace upload {

// How an empty list is written: null, as the devices send it, or [].
enum class Empty { null, brackets };

class Object {
public:
    // `type`: "<unit>.<class>", e.g. "utPedido.TPedido"; `texts`: its first text fields.
    explicit Object(std::string type, const std::vector<std::pair<std::string, std::string>>& texts = {});

    // A field set again keeps its place and takes the new value.
    Object& text(std::string name, std::string value);
    // A value already written as JSON, which goes as it stands: null, a number, or bytes a test
    // wants the service's reader to meet.
    Object& json(std::string name, std::string value);
    Object& list(std::string name, std::vector<Object> items, Empty empty = Empty::null);
    // The `index`th object of the list `name` (which must be there), to change it in place.
    Object& item(const std::string& name, std::size_t index);

    // The whole document, with this object as its root.
    std::string body() const;

private:
    struct Field {
        std::string name, value;  // value: the text, or the JSON as it stands
        enum Kind { kText, kJson, kList } kind;
        std::vector<Object> items;
        Empty empty = Empty::null;
    };
    Field& field(std::string name);  // the field of that name, added at the end when new
    void write(std::string& out, int& id) const;

    std::string type_;
    std::vector<Field> fields_;
};

// The usual root of an upload: "<unit>.TLista<name>" holding the one list "FLista<name>".
std::string document(const std::string& unit, const std::string& name, std::vector<Object> items,
                     Empty empty = Empty::null);

// `text` as a JSON string, escaped as above.
std::string quoted(const std::string& text);

}  // namespace upload
