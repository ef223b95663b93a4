#pragma once
// Decodes a dataset as devices receive it (Base64 of zlib of the binary storage image) back to its
// columns and rows. Strict: anything out of place throws std::runtime_error.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace datasetreader {

struct Column {
    std::string name;
    std::string dataType;               // "dtWideString", ...
    std::map<std::string, std::string> properties;  // every property as text
};

struct Table {
    std::string name;
    std::vector<Column> columns;
    // Values as text: texts as UTF-8, integers in decimal, doubles with %.17g, decimals
    // "-12.345", date-times "yyyy-mm-dd hh:nn:ss", blobs as their bytes; nullopt for NULL.
    std::vector<std::vector<std::optional<std::string>>> rows;
    std::vector<std::string> classes;  // class names in the order objects appear
    std::vector<std::string> dictionary;
};

std::string unbase64(const std::string& text);
std::string inflate(const std::string& zlibBytes);
Table readImage(const std::string& image);
Table decode(const std::string& base64Text);

}  // namespace datasetreader
