// How many threads a piece of work may usefully spread over.
#pragma once

#include <cstddef>

namespace pastel {

// The cores this process may run on (an affinity mask narrows them), at least one.
std::size_t UsableCores();

}  // namespace pastel
