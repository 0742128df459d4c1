#include "Faults.h"

#include <algorithm>
#include <iterator>

namespace tonewick::listen {

// One row a kind, in the enum's order: looked up by kind, never by place.
static_assert([] {
    for (std::size_t i = 0; i < std::size(kFaults); ++i)
        if (static_cast<std::size_t>(kFaults[i].kind) != i)
            return false;
    return true;
}());

const FaultFacts& factsOf(Fault kind)
{
    return *std::find_if(std::begin(kFaults), std::end(kFaults),
                         [kind](const FaultFacts& f) { return f.kind == kind; });
}

std::string faultLine(Fault kind)
{
    return std::string(factsOf(kind).line);
}

} // namespace tonewick::listen
