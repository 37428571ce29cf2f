// The extended attributes of a file, the access ACL among them (system.posix_acl_access), carried
// over to the file that replaces it. POSIX systems only.
#pragma once

#include <string>

namespace tessary {

// Gives the open file `to` every extended attribute that the file at `from` (not followed if it
// is a link) has, with the same value, and takes from it an access ACL that `from` lacks (one
// inherited from the folder's default ACL). Attributes the system put on `to` itself and that
// `from` lacks (a security label) stay. Returns false, errno set, when an attribute cannot be
// read or set: the replacement would then lose something.
bool CopyExtendedAttributes(const std::string& from, int to);

}  // namespace tessary
