#include "plural_forms.hpp"

namespace rt {

namespace {

struct Forms {
    std::string_view language, expression;
    unsigned long (*form)(unsigned long n);
};

// One row a catalog, its expression copied from its Plural-Forms by po/CMakeLists.txt: C's
// syntax, as gettext's own.
constexpr Forms catalogs[] = {
#include "plural_forms.inc"
};

}  // namespace

unsigned long plural_form(std::string_view language, unsigned long n) {
    for (const Forms& c : catalogs)
        if (c.language == language) return c.form(n);
    return 0;
}

std::string_view plural_expression(std::string_view language) {
    for (const Forms& c : catalogs)
        if (c.language == language) return c.expression;
    return {};
}

}  // namespace rt
