#include "host/crypt.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using syncservice::host::Crypt;
using syncservice::host::CryptConversionError;

namespace {

// UTF-8 of one code point.
std::string utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

const Crypt& builtIn() {
    static const Crypt c{std::string(syncservice::host::builtInCipherKey())};
    return c;
}

}  // namespace

// Values worked out by hand from the cipher's definition: (code + offset) mod 255, XOR the next
// key character, the pair becomes the next offset; the key restarts at its first character.
TEST(Crypt, EnciphersKnownValuesByHand) {
    struct Case {
        const char* key;
        const char* plain;
        std::uint8_t offset;
        const char* cipher;
    } cases[] = {
        {"AB", "x", 0x10, "10C9"},
        {"K", "ab", 0x00, "002AC7"},       // one-character key repeats
        {"AB", "xyz", 0xFF, "FF39F02A"},   // offset 255 and key wrap-around
    };
    for (const auto& c : cases) {
        Crypt crypt{c.key};
        EXPECT_EQ(crypt.encipher(c.plain, c.offset), c.cipher) << c.plain;
        EXPECT_EQ(crypt("D", c.cipher), c.plain) << c.cipher;
    }
}

TEST(Crypt, RoundTripsEveryOffsetAndLength) {
    std::string latin1;  // codes 1..254 come back unchanged
    for (char32_t cp = 1; cp <= 254; ++cp) latin1 += utf8(cp);
    const std::string texts[] = {"USUARIO", "CONEXAO", "s3nh@ com espaço;=[]", "Usuário ação",
                                 std::string(300, 'Z'), latin1};
    for (const auto& text : texts) {
        for (int offset = 0; offset < 256; ++offset) {
            const auto cipher = builtIn().encipher(text, static_cast<std::uint8_t>(offset));
            ASSERT_EQ(builtIn().decipher(cipher), text) << "offset " << offset;
        }
    }
}

TEST(Crypt, CipherTextIsUpperHexTwoPlusTwoPerCharacter) {
    for (const std::string text : {"A", "CONEXAO", "ação"}) {
        const auto cipher = builtIn()("C", text);
        const std::size_t chars = text == "ação" ? 4 : text.size();
        EXPECT_EQ(cipher.size(), 2 + 2 * chars) << text;
        EXPECT_EQ(cipher.find_first_not_of("0123456789ABCDEF"), std::string::npos) << cipher;
    }
}

TEST(Crypt, FreshOffsetPerEncipherment) {
    std::set<std::string> firstPairs;
    for (int i = 0; i < 64; ++i) {
        const auto cipher = builtIn()("C", "CONEXAO");
        firstPairs.insert(cipher.substr(0, 2));
        ASSERT_EQ(builtIn()("D", cipher), "CONEXAO");
    }
    // 64 draws from 256 offsets: all equal only if the offset is not random at all.
    EXPECT_GT(firstPairs.size(), 8u);
}

TEST(Crypt, CodesOutsideOneTo254) {
    struct Case {
        char32_t in;
        std::uint8_t offset;
        char32_t out;
    } cases[] = {
        {0x00, 0x10, 0xFF},    // 0 meets an offset below 255: comes back as 255
        {0xFF, 0x10, 0xFF},    // 255 survives any offset but 255
        {0xFF, 0xFF, 0x00},    // ... and becomes 0 with it
        {0x100, 0x20, 0x01},   // codes are taken modulo 255 on the way in
        {0x20AC, 0x00, 0x20AC % 255},
        {0x1F600, 0x07, 0x1F600 % 255},
    };
    for (const auto& c : cases) {
        const auto cipher = builtIn().encipher(utf8(c.in), c.offset);
        EXPECT_EQ(cipher.size(), 4u);
        EXPECT_EQ(builtIn().decipher(cipher), utf8(c.out)) << std::hex << static_cast<unsigned>(c.in);
    }
}

TEST(Crypt, InvalidUtf8BytesCountAsTheirOwnCodes) {
    // A byte 0xE3 on its own (a Windows-1252 "ã") enciphers as U+00E3 and comes back as UTF-8.
    const auto cipher = builtIn().encipher("s\xE3o", 0x42);
    EXPECT_EQ(builtIn().decipher(cipher), "s" + utf8(0xE3) + "o");
}

TEST(Crypt, ActionsAndEmptyText) {
    EXPECT_EQ(builtIn()("C", ""), "");
    EXPECT_EQ(builtIn()("D", ""), "");
    EXPECT_EQ(builtIn()("c", "ABC"), "");  // actions compare case-sensitively
    EXPECT_EQ(builtIn()("d", "10C9"), "");
    EXPECT_EQ(builtIn()("X", "ABC"), "");
    EXPECT_EQ(builtIn()("", "ABC"), "");
}

TEST(Crypt, DeciphersLowerCaseHex) {
    Crypt crypt{"AB"};
    EXPECT_EQ(crypt("D", "ff39f02a"), "xyz");
}

TEST(Crypt, RejectsWhatIsNotCipherText) {
    const char* bad[] = {
        "A",        // no offset pair
        "A5",       // offset without characters
        "A5B",      // half a pair
        "10C9F",    // trailing half pair
        "ZZC9",     // offset not hexadecimal
        "10G9",     // character not hexadecimal
        "10 9",     // blank inside a pair
        "10-9",     // sign inside a pair
        "USUARIO",  // a plain name
        "CONEXAO ",
    };
    for (const char* text : bad) EXPECT_THROW(builtIn()("D", text), CryptConversionError) << text;
}

TEST(Crypt, OtherKeyDoesNotReadTheText) {
    const Crypt a{"FIRST-KEY"}, b{"OTHER-KEY"};
    const auto cipher = a.encipher("senha secreta", 0x33);
    EXPECT_NE(b.decipher(cipher), "senha secreta");
}

TEST(Crypt, KeyRules) {
    EXPECT_THROW(Crypt{""}, std::invalid_argument);
    const auto key = syncservice::host::builtInCipherKey();
    EXPECT_EQ(key.size(), 98u);
    for (char c : key) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             (c > ' ' && c < 0x7F && !(c >= 'a' && c <= 'z'));
        EXPECT_TRUE(allowed) << c;
    }
}
