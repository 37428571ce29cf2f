// QuoteName: UTF-8 sequences that print stay as they are, everything else is escaped.
#include "QuoteName.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace tessary::fxtconv {
namespace {

// Length of the printable UTF-8 character at s[i], or 0 when the byte there does not print
// (a control character, DEL, a C1 control, or a byte that starts no valid sequence).
std::size_t PrintableAt(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x20 || c == 0x7F) return 0;
  if (c < 0x80) return 1;
  std::size_t length;
  std::uint32_t code;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    code = (code << 6) | (t & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool c1 = code >= 0x80 && code <= 0x9F;
  if (overlong || surrogate || c1 || code > 0x10FFFF) return 0;
  return length;
}

void AppendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default: {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
}

}  // namespace

std::string QuoteName(const std::string& name) {
  bool plain = true;
  for (std::size_t i = 0; i < name.size() && plain;) {
    const std::size_t n = PrintableAt(name, i);
    plain = n != 0;
    i += n;
  }
  if (plain) return name;
  std::string out;
  bool inQuote = false;
  bool inEscape = false;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = PrintableAt(name, i);
    if (n == 0) {
      if (inQuote) out += '\'';
      inQuote = false;
      if (!inEscape) out += "$'";
      inEscape = true;
      AppendEscaped(out, static_cast<unsigned char>(name[i]));
      ++i;
      continue;
    }
    if (inEscape) out += '\'';
    inEscape = false;
    if (!inQuote) out += '\'';
    inQuote = true;
    if (name[i] == '\'') {
      out += "'\\''";
    } else {
      out.append(name, i, n);
    }
    i += n;
  }
  if (inQuote || inEscape) out += '\'';
  // A name that starts with an escape reads as coreutils shows it: ''$'\n''b'.
  if (out.compare(0, 2, "$'") == 0) out.insert(0, "''");
  return out;
}

std::string QuoteOperand(const std::string& operand) {
  const std::string shown = QuoteName(operand);
  return shown == operand ? "'" + operand + "'" : shown;
}

}  // namespace tessary::fxtconv
