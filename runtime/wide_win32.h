// The conversions between the byte names the program works with and the
// wide names Windows takes and gives, each written once. Windows sources
// only.
#pragma once

#include <string>
#include <string_view>

namespace zel::platform {

// Bytes to a wide name: UTF-8 when the bytes are valid UTF-8, the console's
// input code page (the ANSI code page without a console) otherwise. False,
// with `wide` empty, when no conversion accepts the bytes; an empty name
// converts to an empty one.
bool WideName(std::string_view bytes, std::wstring& wide);

// A wide name from the system (an argument, a folder, a found file) to
// UTF-8. An unpaired surrogate becomes U+FFFD. False, with `bytes` empty,
// when the system refuses the conversion; an empty name converts to an
// empty one.
bool Utf8Name(std::wstring_view wide, std::string& bytes);

}  // namespace zel::platform
