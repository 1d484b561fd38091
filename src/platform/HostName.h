#pragma once

#include <string_view>

namespace tzm
{

// A host name the client may put into an address: 1-253 bytes of dot-separated labels of
// letters, digits and hyphens (1-63 bytes each, no hyphen at either end), optionally ":port"
// (1-5 digits, 1-65535). Nothing that could carry a path, user info, query or space.
bool IsValidHostName(std::string_view host);

} // namespace tzm
