/*
 * Builds upload documents as a tree of Object values, each holding an ordered list of fields that
 * are plain text, raw JSON or lists of nested Objects. The setters add or replace a field by name
 * and return the object for chaining. body then writes the tree depth first, sharing one id
 * counter across the whole walk so that ids follow the order in which objects are written.
 */
#include "upload_body.h"

namespace upload {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Only '"' and '\' get a backslash: a"b becomes "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

Object::Object(std::string type, const std::vector<std::pair<std::string, std::string>>& texts) : type_(std::move(type)) {
    for (const auto& [name, value] : texts) text(name, value);
}

Object::Field& Object::field(std::string name) {
    // A linear search by name, so a field set again keeps its position.
    for (auto& f : fields_)
        if (f.name == name) return f;
    fields_.push_back({std::move(name), {}, Field::kText, {}, Empty::null});
    return fields_.back();
}

Object& Object::text(std::string name, std::string value) {
    auto& f = field(std::move(name));
    // The whole field is replaced, dropping any list or JSON value it held before.
    f = {std::move(f.name), std::move(value), Field::kText, {}, Empty::null};
    return *this;
}

Object& Object::json(std::string name, std::string value) {
    auto& f = field(std::move(name));
    f = {std::move(f.name), std::move(value), Field::kJson, {}, Empty::null};
    return *this;
}

Object& Object::list(std::string name, std::vector<Object> items, Empty empty) {
    auto& f = field(std::move(name));
    f = {std::move(f.name), {}, Field::kList, std::move(items), empty};
    return *this;
}

// at() throws std::out_of_range for an index past the end of the list.
Object& Object::item(const std::string& name, std::size_t index) { return field(name).items.at(index); }

std::string Object::body() const {
    std::string out;
    int id = 0;
    write(out, id);
    return out;
}

void Object::write(std::string& out, int& id) const {
    // The id is incremented before use, so the root is 1. Nested objects are numbered as they are
    // reached: a root whose list holds two objects gives 1, 2 and 3, and children of item 2 are
    // numbered before item 3.
    out += "{\"type\":" + quoted(type_) + ",\"id\":" + std::to_string(++id) + ",\"fields\":{";
    bool first = true;
    for (const auto& f : fields_) {
        if (!first) out += ',';
        first = false;
        out += quoted(f.name) + ':';
        switch (f.kind) {
            case Field::kText:
                out += quoted(f.value);
                break;
            case Field::kJson:
                out += f.value;
                break;
            case Field::kList:
                if (f.items.empty()) {
                    out += f.empty == Empty::null ? "null" : "[]";
                    break;
                }
                out += '[';
                for (std::size_t i = 0; i < f.items.size(); ++i) {
                    if (i) out += ',';
                    f.items[i].write(out, id);
                }
                out += ']';
                break;
        }
    }
    out += "}}";
}

std::string document(const std::string& unit, const std::string& name, std::vector<Object> items, Empty empty) {
    return Object(unit + ".TLista" + name).list("FLista" + name, std::move(items), empty).body();
}

}  // namespace upload
