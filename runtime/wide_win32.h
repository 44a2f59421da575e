// The one conversion of byte names to the wide names Windows takes: UTF-8
// when the bytes are valid UTF-8, the console's input code page (the ANSI
// code page without a console) otherwise. Windows sources only.
#pragma once

#include <string>
#include <string_view>

namespace zel::platform {

// False when no conversion accepts the bytes; an empty name converts to an
// empty one.
bool WideName(std::string_view bytes, std::wstring& wide);

}  // namespace zel::platform
