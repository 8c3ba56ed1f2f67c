// The user's language on Windows: the UI language Windows gives the user, and the program's
// translations, built into it from the same catalogs (po/) as Linux's, one resource a language
// (a .mo file, as msgfmt makes it for gettext).
#include <cstdint>
#include <cstring>

#include "plural_forms.hpp"
#include "windows.hpp"

namespace rt::os {

namespace {

// The catalog's name for a UI language, as gettext names the languages; null for one without.
const char* catalog_of(LANGID language) {
    switch (PRIMARYLANGID(language)) {
        case LANG_GERMAN: return "de";
        case LANG_SPANISH: return "es";
        case LANG_FRENCH: return "fr";
        case LANG_ITALIAN: return "it";
        case LANG_JAPANESE: return "ja";
        case LANG_RUSSIAN: return "ru";
        case LANG_PORTUGUESE: return SUBLANGID(language) == SUBLANG_PORTUGUESE_BRAZILIAN ? "pt_BR" : nullptr;
        case LANG_CHINESE: return SUBLANGID(language) == SUBLANG_CHINESE_SIMPLIFIED ? "zh_CN" : nullptr;
        default: return nullptr;
    }
}

// The catalog chosen: its bytes, as the resource holds them for the life of the program.
const unsigned char* catalog = nullptr;
const char* catalog_name = nullptr;
LANGID catalog_language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
std::uint32_t catalog_size = 0;
bool swapped = false;  // its numbers in the other byte order than this machine's

std::uint32_t number_at(std::uint32_t at) {
    std::uint32_t n = 0;
    if (at > catalog_size || catalog_size - at < 4) return 0;
    std::memcpy(&n, catalog + at, 4);
    return swapped ? __builtin_bswap32(n) : n;
}

// The string of entry i of the table at `table` (originals or translations), its length in length
// (a sentence with a count holds its forms one after another, each ended by a NUL); null where the
// catalog does not hold a whole one there.
const char* string_at(std::uint32_t table, std::uint32_t i, std::uint32_t& length) {
    length = number_at(table + 8 * i);
    std::uint32_t at = number_at(table + 8 * i + 4);
    if (at >= catalog_size || catalog_size - at <= length || catalog[at + length] != '\0') return nullptr;
    return reinterpret_cast<const char*>(catalog + at);
}

// Form k of a translation of length bytes; null where it has no such form, or an empty one.
const char* form_of(const char* translated, std::uint32_t length, unsigned long k) {
    const char *form = translated, *end = translated + length;
    for (; k > 0 && form < end; --k) form += std::strlen(form) + 1;
    return form < end && *form ? form : nullptr;
}

}  // namespace

void choose_language() {
    LANGID language = ::GetUserDefaultUILanguage();
    const char* name = catalog_of(language);
    HRSRC found = name ? ::FindResourceA(nullptr, name, MAKEINTRESOURCEA(10)) : nullptr;  // RT_RCDATA
    HGLOBAL loaded = found ? ::LoadResource(nullptr, found) : nullptr;
    if (!loaded) return;
    catalog = static_cast<const unsigned char*>(::LockResource(loaded));
    catalog_size = ::SizeofResource(nullptr, found);
    std::uint32_t magic = number_at(0);
    swapped = magic == 0xde120495u;
    if (magic != 0x950412deu && !swapped) catalog = nullptr;
    if (catalog) catalog_language = language, catalog_name = name;
}

LANGID words_language() { return catalog_language; }

// The originals are sorted, as msgfmt writes them: found by halves (a sentence with a count by its
// singular, which ends where its original's first form does). The form for n is the one the
// catalog's Plural-Forms chooses, as gettext chooses it on Linux.
const char* translation(const char* english, const char* plural, unsigned long n) {
    const char* own = plural && n != 1 ? plural : english;
    if (!catalog) return own;
    std::uint32_t count = number_at(8), originals = number_at(12), translations = number_at(16);
    std::uint32_t low = 0, high = count;
    while (low < high) {
        std::uint32_t middle = low + (high - low) / 2;
        std::uint32_t length = 0;
        const char* original = string_at(originals, middle, length);
        if (!original) return own;
        int order = std::strcmp(english, original);
        if (order == 0) {
            const char* translated = string_at(translations, middle, length);
            const char* form =
                translated ? form_of(translated, length, plural ? plural_form(catalog_name, n) : 0) : nullptr;
            return form ? form : own;
        }
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return own;
}

}  // namespace rt::os
