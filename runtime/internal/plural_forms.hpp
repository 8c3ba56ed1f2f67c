// Which of a language's plural forms a count takes, as its catalog's own Plural-Forms says: for the
// Windows programs, which have no gettext to read it from the catalog; and the expression itself,
// which a catalog read on Linux must have (gettext evaluates it, and one that divides by zero
// would end the program).
#pragma once

#include <string_view>

namespace rt {

// The form, counted from 0, that language (a catalog's name, "ru") gives a count of n; 0 for one
// without a catalog here.
unsigned long plural_form(std::string_view language, unsigned long n);
// The Plural-Forms expression of language's catalog, as its po file has it ("(n != 1)"); empty
// for a language without a catalog here.
std::string_view plural_expression(std::string_view language);

}  // namespace rt
