// File names on Windows: the program keeps names as UTF-8, the wide system calls take UTF-16.
#pragma once

#include <string>

namespace tessary::win32 {

// The UTF-16 form of a UTF-8 name; empty when the name is empty or not valid UTF-8, which no
// file can be opened by.
std::wstring WideName(const std::string& utf8);

// The UTF-8 form of a name the system gave (a command-line argument); a lone surrogate, which
// UTF-8 cannot carry, becomes U+FFFD.
std::string Utf8Name(const std::wstring& utf16);

}  // namespace tessary::win32
