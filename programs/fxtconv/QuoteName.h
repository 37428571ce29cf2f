// File names in fxtconv's messages, kept on one line and harmless to a terminal.
#pragma once

#include <string>

namespace tessary::fxtconv {

// The name as it is when every byte of it prints; otherwise quoted as a POSIX shell would read
// it back, the way coreutils shows such names: printable runs in single quotes, control
// characters and bytes that are not UTF-8 in $'...' with C escapes or octal ('a'$'\n''b').
std::string QuoteName(const std::string& name);

// An operand or option in a usage message: in single quotes ('--bogus'), or as QuoteName shows
// it where it does not print.
std::string QuoteOperand(const std::string& operand);

}  // namespace tessary::fxtconv
