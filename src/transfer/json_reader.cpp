/*
 * Reads a JSON document into objects described by ClassInfo, through rapidjson's event reader in
 * iterative mode. Handler keeps a stack of frames: an Object frame reads type, id, ref and fields;
 * a Fields frame matches keys to the class's field slots; a List frame appends one element per
 * object; a Skip frame consumes unknown members. Each object carries an "id" or a "ref".
 * Definitions record where an id's text lies, and a ref is filled by parsing that text again with
 * a replay handler that shares the Document, its limits and its first error.
 */
#include "transfer/json_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/settings.h"

namespace syncservice::transfer {

ReadLimits ReadLimits::fromSettings(const Settings& settings) {
    const ReadLimits defaults;
    ReadLimits limits;
    const auto depth = settings.getInt("json-max-depth", static_cast<std::int64_t>(defaults.maxDepth));
    const auto bytes = settings.getInt("json-max-bytes", static_cast<std::int64_t>(defaults.maxBytes));
    // Values below 1 throw before the casts, so a negative setting never becomes a huge size_t
    // limit.
    if (depth < 1 || bytes < 1) throw std::invalid_argument("json-max-depth and json-max-bytes must be positive");
    limits.maxDepth = static_cast<std::size_t>(depth);
    limits.maxBytes = static_cast<std::size_t>(bytes);
    return limits;
}

namespace detail {
namespace {

// An object that carried "id": where its text is, so that a later "ref" can read it again.
struct Definition {
    const ClassInfo* cls;
    std::size_t begin;     // document offset of its '{'
    // Stays 0 and complete stays false until finishObject reaches the closing brace. A ref that
    // finds its definition incomplete therefore sits inside that definition.
    std::size_t end = 0;   // document offset after its '}', once it is complete
    bool complete = false;
};

// State shared by the reading of a document and of the "ref" copies made while reading it.
struct Document {
    std::string_view text;
    ReadLimits limits;
    // Starts at the document's size; each ref copy adds the length of the text it reads again.
    std::size_t bytesRead;  // the document plus every copy made for a "ref"
    // Keyed by id and filled only on the first read, never by a replay.
    std::unordered_map<std::uint64_t, Definition> definitions;
    // The first failure message; later failures leave it unchanged.
    std::string error;
};

// Skip frames consume a member's value, including any nested containers, without storing it.
enum class FrameKind : std::uint8_t { Object, Fields, List, Skip };
// What the value after the last key of an Object or Fields frame is for.
enum class Expect : std::uint8_t { Key, Type, Id, Ref, Fields, Text, List, Skip };

// Bits of Frame::seen, so that a member repeated in one object is caught.
constexpr std::uint8_t kSeenType = 1;
constexpr std::uint8_t kSeenId = 2;
constexpr std::uint8_t kSeenRef = 4;
constexpr std::uint8_t kSeenFields = 8;

struct Frame {
    FrameKind kind;
    Expect expect = Expect::Key;
    std::uint8_t seen = 0;            // Object: which of type/id/ref/fields were met
    const ClassInfo* cls = nullptr;   // Object, Fields: the object's class; List: the element class
    void* object = nullptr;           // Object, Fields: the object; List: the list's owner
    const FieldSlot* slot = nullptr;  // Fields: the field of the last key; List: the list's field
    const ClassInfo* owner = nullptr; // List: the owner's class
    std::size_t nextSlot = 0;         // Fields: where the next key is looked for first
    // The bit index is the field's position in cls->fields.
    std::uint64_t fieldsSeen = 0;     // Fields: one bit per field met
    std::uint64_t id = 0;             // Object
    std::uint64_t ref = 0;            // Object
    std::size_t begin = 0;            // Object: document offset of its '{'
    std::size_t skipDepth = 0;        // Skip: containers open inside the skipped value
};

// A short, single-line excerpt of device text for messages (which end up in the log).
std::string excerpt(std::string_view text) {
    constexpr std::size_t kMax = 80;
    std::size_t length = text.size();
    bool cut = false;
    if (length > kMax) {
        length = kMax;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
        cut = true;
    }
    std::string out = "\"";
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Control characters become spaces, so the excerpt keeps the log line to a single line.
        out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
    }
    out += cut ? "...\"" : "\"";
    return out;
}

// The reader validates the UTF-8 of the text itself, and rejects a high surrogate escape without
// its low half, but it turns a lone low surrogate escape (\uDC00-\uDFFF) into the three bytes
// ED B0..BF xx, which are not UTF-8. Decoded strings are checked for them.
bool hasLoneSurrogate(std::string_view text) {
    for (std::size_t at = text.find('\xED'); at != std::string_view::npos; at = text.find('\xED', at + 1)) {
        // ED followed by a byte of A0 or above encodes a code point in U+D800..U+DFFF. A valid
        // pair decodes to a four-byte sequence, so only a lone half can produce this.
        if (at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0xA0) return true;
    }
    return false;
}

class Handler;
// Declared ahead because copyDefinition starts a nested parse with a second Handler.
bool parse(Document& document, Handler& handler, std::size_t offset, std::size_t length);

class Handler {
public:
    // A replay handler gets the definition's document offset and the current depth, so byte
    // positions and the nesting limit stay measured against the whole document.
    Handler(Document& document, const ClassInfo& rootClass, void* root, std::size_t offset,
            std::size_t depth, bool replay)
        : document_(document), rootClass_(rootClass), root_(root), offset_(offset), depth_(depth),
          replay_(replay) {}

    // Must be set before parsing: every document position comes from the stream's Tell().
    void setStream(const rapidjson::MemoryStream* stream) { stream_ = stream; }
    bool rootIsNull() const { return rootIsNull_; }

    bool Null() {
        if (stack_.empty()) {
            // A null root leaves the root object untouched; unmarshalInto then returns false.
            rootIsNull_ = true;
            return true;
        }
        Frame& top = stack_.back();
        switch (top.kind) {
            case FrameKind::Skip: return true;
            case FrameKind::List: return misplaced("null");
            case FrameKind::Object:
                if (top.expect != Expect::Skip) return misplaced("null");
                top.expect = Expect::Key;
                return true;
            // Whatever the frame expected, whether a text, a list or an unknown member's value,
            // null is accepted here.
            case FrameKind::Fields:
                // Null leaves a text field empty and a list without elements, as the writer
                // writes an empty list.
                top.expect = Expect::Key;
                return true;
        }
        return true;
    }
    bool Bool(bool) { return scalar("a boolean"); }
    // Negative integers can never be ids, so they take the scalar path. An Object frame waiting
    // for an id then reports "\"id\" must be a non-negative integer".
    bool Int(int value) { return value >= 0 ? integer(static_cast<std::uint64_t>(value)) : scalar("a number"); }
    bool Uint(unsigned value) { return integer(value); }
    bool Int64(std::int64_t value) {
        return value >= 0 ? integer(static_cast<std::uint64_t>(value)) : scalar("a number");
    }
    bool Uint64(std::uint64_t value) { return integer(value); }
    bool Double(double) { return scalar("a number"); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return scalar("a number"); }

    // A string is accepted only as the value of "type", of a text field, or of a skipped member.
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (stack_.empty()) return misplaced("a string");
        Frame& top = stack_.back();
        switch (top.kind) {
            case FrameKind::Skip: return true;
            case FrameKind::List: return misplaced("a string");
            case FrameKind::Object:
                if (top.expect == Expect::Skip) {
                    top.expect = Expect::Key;
                    return true;
                }
                if (top.expect != Expect::Type) return misplaced("a string");
                top.expect = Expect::Key;
                return checkType(top, std::string_view(text, length));
            case FrameKind::Fields:
                if (top.expect == Expect::Skip) {
                    top.expect = Expect::Key;
                    return true;
                }
                if (top.expect != Expect::Text) return misplaced("a string");
                if (hasLoneSurrogate(std::string_view(text, length))) {
                    return fail("field " + std::string(top.slot->name) + " of " + std::string(top.cls->type) +
                                " holds an unpaired surrogate escape (\\uDC00-\\uDFFF)");
                }
                // The field is reached through the slot's accessor on the current object; assign
                // replaces any earlier content.
                top.slot->text(top.object)->assign(text, length);
                top.expect = Expect::Key;
                return true;
        }
        return true;
    }

    bool Key(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view name(text, length);
        // The reader calls Key only inside an object, so the stack holds at least one frame.
        Frame& top = stack_.back();
        if (top.kind == FrameKind::Skip) return true;
        if (top.kind == FrameKind::Object) {
            std::uint8_t bit = 0;
            if (name == "type") {
                bit = kSeenType;
                top.expect = Expect::Type;
            } else if (name == "id") {
                bit = kSeenId;
                top.expect = Expect::Id;
            } else if (name == "ref") {
                bit = kSeenRef;
                top.expect = Expect::Ref;
            } else if (name == "fields") {
                bit = kSeenFields;
                top.expect = Expect::Fields;
            } else {
                // An unknown member leaves bit at 0, so it is never checked for repetition and its
                // value is skipped.
                top.expect = Expect::Skip;
            }
            if ((top.seen & bit) != 0) return fail("member \"" + std::string(name) + "\" appears twice in one object");
            top.seen |= bit;
            return true;
        }
        // Fields: members usually come in declaration order, so the search starts after the last.
        const std::size_t count = top.cls->fieldCount;
        // Example: 4 fields and nextSlot 3 search indexes 3, 0, 1, 2. A match at 3 sets nextSlot
        // to 4, so the next search starts at index 0.
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t index = top.nextSlot + i;
            if (index >= count) index -= count;
            if (top.cls->fields[index].name != name) continue;
            const std::uint64_t bit = std::uint64_t{1} << index;
            if ((top.fieldsSeen & bit) != 0) {
                return fail("field " + std::string(name) + " appears twice in one " + std::string(top.cls->type));
            }
            top.fieldsSeen |= bit;
            top.nextSlot = index + 1;
            top.slot = &top.cls->fields[index];
            // A slot with a text accessor is a text field; any other slot is a list field.
            top.expect = top.slot->text != nullptr ? Expect::Text : Expect::List;
            return true;
        }
        top.expect = Expect::Skip;  // a member that names no field of the class
        return true;
    }

    bool StartObject() {
        // Depth is counted before the object is placed, so the object that goes past the limit is
        // refused itself.
        if (++depth_ > document_.limits.maxDepth) return tooDeep();
        // The iterative reader reports a container before it consumes the bracket.
        const std::size_t at = offset_ + stream_->Tell();
        if (stack_.empty()) {
            stack_.push_back(objectFrame(rootClass_, root_, at));
            return true;
        }
        Frame& top = stack_.back();
        switch (top.kind) {
            case FrameKind::Skip: ++top.skipDepth; return true;
            case FrameKind::Object:
                // The "fields" value gets its own frame on the same object. The Object frame goes
                // back to Key, so its next member is read once the Fields frame pops.
                if (top.expect == Expect::Fields) {
                    top.expect = Expect::Key;
                    Frame fields{FrameKind::Fields};
                    fields.cls = top.cls;
                    fields.object = top.object;
                    stack_.push_back(fields);
                    return true;
                }
                if (top.expect == Expect::Skip) return startSkip(top);
                return misplaced("an object");
            case FrameKind::Fields:
                if (top.expect == Expect::Skip) return startSkip(top);
                return misplaced("an object");
            case FrameKind::List: {
                const ClassInfo& elementClass = *top.cls;
                // Each object in a list appends a new element through the slot and is then read as
                // a full object with its own id or ref.
                void* element = top.slot->append(top.object);
                stack_.push_back(objectFrame(elementClass, element, at));
                return true;
            }
        }
        return true;
    }

    bool EndObject(rapidjson::SizeType) {
        // Decremented before finishObject, so a ref's copy starts at the depth of the ref's parent
        // and counts its own brace again.
        --depth_;
        Frame& top = stack_.back();
        switch (top.kind) {
            case FrameKind::Skip: return endSkip(top);
            // Closing the "fields" object returns to the enclosing Object frame.
            case FrameKind::Fields: stack_.pop_back(); return true;
            case FrameKind::Object: return finishObject();
            case FrameKind::List: return true;  // not reachable: the reader pairs brackets
        }
        return true;
    }

    bool StartArray() {
        // An array is accepted only as a list field's value, or inside a skipped value.
        if (++depth_ > document_.limits.maxDepth) return tooDeep();
        if (stack_.empty()) return misplaced("an array");
        Frame& top = stack_.back();
        switch (top.kind) {
            case FrameKind::Skip: ++top.skipDepth; return true;
            case FrameKind::Object:
                if (top.expect == Expect::Skip) return startSkip(top);
                return misplaced("an array");
            case FrameKind::Fields: {
                if (top.expect == Expect::Skip) return startSkip(top);
                if (top.expect != Expect::List) return misplaced("an array");
                // The Fields frame goes back to Key before the List frame is pushed, so the next
                // member is read once the array closes.
                top.expect = Expect::Key;
                Frame list{FrameKind::List};
                list.cls = &top.slot->element();
                list.object = top.object;
                list.slot = top.slot;
                list.owner = top.cls;
                stack_.push_back(list);
                return true;
            }
            case FrameKind::List: return misplaced("an array");
        }
        return true;
    }

    bool EndArray(rapidjson::SizeType) {
        --depth_;
        Frame& top = stack_.back();
        if (top.kind == FrameKind::Skip) return endSkip(top);
        // Only Skip and List frames are ever open when an array closes.
        stack_.pop_back();  // a List frame
        return true;
    }

private:
    static Frame objectFrame(const ClassInfo& cls, void* object, std::size_t begin) {
        Frame frame{FrameKind::Object};
        frame.cls = &cls;
        frame.object = object;
        frame.begin = begin;
        return frame;
    }

    // The parent goes back to Key at once, because the whole value is consumed by the Skip frame.
    // Example, skipping [ {}, [] ]: skipDepth rises to 1 and falls back to 0 twice, and the last
    // ']' pops the frame.
    bool startSkip(Frame& top) {
        top.expect = Expect::Key;
        stack_.push_back(Frame{FrameKind::Skip});
        return true;
    }

    bool endSkip(Frame& top) {
        if (top.skipDepth == 0) {
            stack_.pop_back();
        } else {
            --top.skipDepth;
        }
        return true;
    }

    // Booleans, numbers that are not ids.
    bool scalar(std::string_view kind) {
        // A boolean or a non-id number is accepted only inside a skipped value, or as a skipped
        // member's value.
        if (stack_.empty()) return misplaced(kind);
        Frame& top = stack_.back();
        if (top.kind == FrameKind::Skip) return true;
        if (top.kind != FrameKind::List && top.expect == Expect::Skip) {
            top.expect = Expect::Key;
            return true;
        }
        return misplaced(kind);
    }

    bool integer(std::uint64_t value) {
        if (stack_.empty()) return misplaced("a number");
        Frame& top = stack_.back();
        if (top.kind != FrameKind::Object || (top.expect != Expect::Id && top.expect != Expect::Ref)) {
            return scalar("a number");
        }
        if (top.expect == Expect::Ref) {
            top.ref = value;
        } else {
            top.id = value;
            // Only the first read registers an id. A replay reads the same ids again, and
            // registering them would look like duplicates.
            if (!replay_) {
                // end is filled in later by finishObject.
                auto [it, added] = document_.definitions.try_emplace(value, Definition{top.cls, top.begin});
                if (!added) return fail("duplicate id " + std::to_string(value));
            }
        }
        top.expect = Expect::Key;
        return true;
    }

    bool checkType(const Frame& top, std::string_view type) {
        // The type must equal the class's name exactly. A known but different type gets a message
        // naming the root mismatch on the first read, and the nested form otherwise, including a
        // replay's own root.
        if (type == top.cls->type) return true;
        if (!isTransferType(type)) return fail("unknown type " + excerpt(type));
        if (stack_.size() == 1 && !replay_) {
            return fail("the document holds a " + std::string(type) + ", not a " + std::string(top.cls->type));
        }
        return fail("a " + std::string(type) + " stands where a " + std::string(top.cls->type) + " belongs");
    }

    bool finishObject() {
        const Frame object = stack_.back();
        // One past the '}' that the stream still points at.
        const std::size_t end = offset_ + stream_->Tell() + 1;
        // An object with an id is read as a definition even if it also has a ref; it must carry
        // both "type" and "fields".
        if ((object.seen & kSeenId) != 0) {
            if ((object.seen & kSeenType) == 0) return fail("object " + std::to_string(object.id) + " has no \"type\"");
            if ((object.seen & kSeenFields) == 0) return fail("object " + std::to_string(object.id) + " has no \"fields\"");
            if (!replay_) {
                // Present, because integer() registered this id when it read it.
                Definition& definition = document_.definitions.at(object.id);
                definition.end = end;
                definition.complete = true;
            }
        } else if ((object.seen & kSeenRef) != 0) {
            const auto it = document_.definitions.find(object.ref);
            const std::string ref = std::to_string(object.ref);
            if (it == document_.definitions.end()) return fail("\"ref\" " + ref + " names no object defined before it");
            const Definition& definition = it->second;
            if (!definition.complete) return fail("\"ref\" " + ref + " names an object that encloses it");
            if (definition.cls != object.cls) {
                return fail("\"ref\" " + ref + " names a " + std::string(definition.cls->type) + " where a " +
                            std::string(object.cls->type) + " belongs");
            }
            // Anything read from the ref object's own members is cleared by reset before the
            // definition's text fills the object.
            object.cls->reset(object.object);
            if (!copyDefinition(definition, object.object)) return false;
        } else {
            // Neither id nor ref: the message quotes the object's own text.
            return fail("object without \"id\" or \"ref\": " +
                        excerpt(document_.text.substr(object.begin, end - object.begin)));
        }
        stack_.pop_back();
        return true;
    }

    // Fills `object` by reading the text of an earlier definition again.
    bool copyDefinition(const Definition& definition, void* object) {
        // Every replayed byte counts against maxBytes. Example: a 1000-byte definition named by
        // five refs adds 5000 to bytesRead.
        const std::size_t length = definition.end - definition.begin;
        document_.bytesRead += length;
        if (document_.bytesRead > document_.limits.maxBytes) {
            return fail("\"ref\" copies take the document beyond the limit of " +
                        std::to_string(document_.limits.maxBytes) + " bytes");
        }
        // The copy uses its own frame stack but the shared Document, so its errors and byte count
        // reach the outer read.
        Handler copy(document_, *definition.cls, object, definition.begin, depth_, true);
        return parse(document_, copy, definition.begin, length);
    }

    bool tooDeep() {
        return fail("nesting deeper than " + std::to_string(document_.limits.maxDepth) + " levels");
    }

    // Picks the message from the frame and the value it was waiting for.
    bool misplaced(std::string_view kind) {
        const std::string what(kind);
        if (stack_.empty()) return fail("the document must be an object or null, not " + what);
        const Frame& top = stack_.back();
        const std::string type = top.cls != nullptr ? std::string(top.cls->type) : std::string();
        switch (top.kind) {
            case FrameKind::Object:
                switch (top.expect) {
                    case Expect::Type: return fail("\"type\" must be a string, not " + what);
                    case Expect::Id: return fail("\"id\" must be a non-negative integer, not " + what);
                    case Expect::Ref: return fail("\"ref\" must be a non-negative integer, not " + what);
                    case Expect::Fields: return fail("\"fields\" of a " + type + " must be an object, not " + what);
                    default: break;
                }
                break;
            case FrameKind::Fields: {
                const std::string field = std::string(top.slot->name) + " of " + type;
                if (top.expect == Expect::Text) return fail("field " + field + " must be a string, not " + what);
                return fail("field " + field + " must be an array of objects or null, not " + what);
            }
            case FrameKind::List:
                return fail("an element of " + std::string(top.slot->name) + " of " + std::string(top.owner->type) +
                            " must be a " + type + " object, not " + what);
            case FrameKind::Skip: break;
        }
        return fail("unexpected " + what);
    }

    bool fail(std::string message) {
        if (document_.error.empty()) {
            // The offset names a position in the whole document, including positions inside a
            // replayed definition. Returning false makes the reader stop, and parse keeps this
            // message over its generic one.
            document_.error = std::move(message) + " (at byte " + std::to_string(offset_ + stream_->Tell()) + ")";
        }
        return false;
    }

    Document& document_;
    const ClassInfo& rootClass_;
    void* root_;
    std::size_t offset_;  // where the text read by this handler starts in the document
    std::size_t depth_;
    bool replay_;         // reading a definition again for a "ref": its ids are known already
    bool rootIsNull_ = false;
    const rapidjson::MemoryStream* stream_ = nullptr;
    std::vector<Frame> stack_;
};

bool parse(Document& document, Handler& handler, std::size_t offset, std::size_t length) {
    // A replay parses only the slice holding one definition's text.
    rapidjson::MemoryStream stream(document.text.data() + offset, length);
    handler.setStream(&stream);
    rapidjson::Reader reader;
    // Iterative: the reader's own nesting lives on the heap, not on the call stack.
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(stream, handler);
    if (result) return true;
    // Set only when no handler message came first; the offset is turned into a document offset.
    if (document.error.empty()) {
        document.error = std::string("invalid JSON: ") + rapidjson::GetParseError_En(result.Code()) + " (at byte " +
                         std::to_string(offset + result.Offset()) + ")";
    }
    return false;
}

}  // namespace

bool unmarshalInto(std::string_view json, const ClassInfo& rootClass, void* root, const ReadLimits& limits) {
    // The size is checked before any parsing; ref copies are checked later against the same limit.
    if (json.size() > limits.maxBytes) {
        throw ConversionError("the document has " + std::to_string(json.size()) + " bytes, more than the limit of " +
                              std::to_string(limits.maxBytes));
    }
    Document document{json, limits, json.size(), {}, {}};
    Handler handler(document, rootClass, root, 0, 0, false);
    if (!parse(document, handler, 0, json.size())) throw ConversionError(document.error);
    // True when the document held an object, false for a JSON null root.
    return !handler.rootIsNull();
}

}  // namespace detail
}  // namespace syncservice::transfer
