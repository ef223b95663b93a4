#pragma once
// Declaring transfer classes.
//
// A transfer class is a plain record: every field is a std::string, except the lists of nested
// records, which are std::vectors of a further record class. Each class is written once, as a
// table of its fields in declaration order:
//
//     SS_TRANSFER_CLASS(utCliente, TEnderecoCliente,
//         (FCd_Endereco),
//         (FCd_Cliente),
//         ...);
//     SS_TRANSFER_CLASS(utCliente, TCliente,
//         (FCd_Cliente),
//         ...
//         (FEnderecoCliente, TArrEnderecoCliente));
//
// A one-element entry is a text field, a two-element entry a list field with its array type.
// The macro declares the members and a static `describe(visitor)` that calls, in declaration
// order, `visitor.template text<&Class::F>("F")` or `visitor.template list<&Class::F>("F")`.
// The marshaller and the unmarshaller are written once against `describe` and serve every class.
//
// Records own what they hold (value semantics): copying a list copies the whole tree and
// destroying it frees everything, on every path.
#include <string>
#include <string_view>
#include <vector>

// Applies `macro` to every parenthesised entry of the variadic list (up to 256 entries).
#define SS_TRANSFER_PARENS ()
#define SS_TRANSFER_EXPAND(...) SS_TRANSFER_EXPAND3(SS_TRANSFER_EXPAND3(SS_TRANSFER_EXPAND3(SS_TRANSFER_EXPAND3(__VA_ARGS__))))
#define SS_TRANSFER_EXPAND3(...) SS_TRANSFER_EXPAND2(SS_TRANSFER_EXPAND2(SS_TRANSFER_EXPAND2(SS_TRANSFER_EXPAND2(__VA_ARGS__))))
#define SS_TRANSFER_EXPAND2(...) SS_TRANSFER_EXPAND1(SS_TRANSFER_EXPAND1(SS_TRANSFER_EXPAND1(SS_TRANSFER_EXPAND1(__VA_ARGS__))))
#define SS_TRANSFER_EXPAND1(...) __VA_ARGS__
#define SS_TRANSFER_FOR_EACH(macro, ...) \
    __VA_OPT__(SS_TRANSFER_EXPAND(SS_TRANSFER_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define SS_TRANSFER_FOR_EACH_STEP(macro, entry, ...) \
    macro entry __VA_OPT__(SS_TRANSFER_FOR_EACH_AGAIN SS_TRANSFER_PARENS(macro, __VA_ARGS__))
#define SS_TRANSFER_FOR_EACH_AGAIN() SS_TRANSFER_FOR_EACH_STEP

// (name) is a text field, (name, ArrayType) a list field.
#define SS_TRANSFER_PICK(a, b, chosen, ...) chosen
#define SS_TRANSFER_DECLARE(...) \
    SS_TRANSFER_PICK(__VA_ARGS__, SS_TRANSFER_DECLARE_LIST, SS_TRANSFER_DECLARE_TEXT, unused)(__VA_ARGS__)
#define SS_TRANSFER_DECLARE_TEXT(name) std::string name;
#define SS_TRANSFER_DECLARE_LIST(name, ArrayType) ArrayType name;
#define SS_TRANSFER_DESCRIBE(...) \
    SS_TRANSFER_PICK(__VA_ARGS__, SS_TRANSFER_DESCRIBE_LIST, SS_TRANSFER_DESCRIBE_TEXT, unused)(__VA_ARGS__)
#define SS_TRANSFER_DESCRIBE_TEXT(name) visitor.template text<&Self::name>(#name);
#define SS_TRANSFER_DESCRIBE_LIST(name, ArrayType) visitor.template list<&Self::name>(#name);

#define SS_TRANSFER_CLASS(Unit, Class, ...)                                     \
    struct Class {                                                              \
        SS_TRANSFER_FOR_EACH(SS_TRANSFER_DECLARE, __VA_ARGS__)                  \
        /* "type" on the wire: unit name, a full stop and the class name */     \
        static constexpr std::string_view kType = #Unit "." #Class;             \
        template <class Visitor>                                                \
        static constexpr void describe(Visitor&& visitor) {                     \
            using Self = Class;                                                 \
            SS_TRANSFER_FOR_EACH(SS_TRANSFER_DESCRIBE, __VA_ARGS__)             \
        }                                                                       \
        bool operator==(const Class&) const = default;                          \
    }
