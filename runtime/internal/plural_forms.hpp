// Which of a language's plural forms a count takes, as its catalog's own Plural-Forms says: for the
// Windows programs, which have no gettext to read it from the catalog.
#pragma once

#include <string_view>

namespace rt {

// The form, counted from 0, that language (a catalog's name, "ru") gives a count of n; 0 for one
// without a catalog here.
unsigned long plural_form(std::string_view language, unsigned long n);

}  // namespace rt
