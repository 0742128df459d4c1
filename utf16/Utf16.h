#pragma once

#include <string>
#include <string_view>

namespace tonewick {

// Between the controller's UTF-8 and the system's UTF-16. Text that is not
// valid UTF-8 (or UTF-16) comes out with U+FFFD where it broke.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

} // namespace tonewick
