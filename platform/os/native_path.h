// Paths as the stored data and the older parts of the system write them use
// "\" between folders; on this system the separator is "/". Every path that
// comes from such a text passes through NativePath once, here.
#pragma once

#include <string>
#include <string_view>

namespace vesora::os {

// The path with every "\" turned into "/".
std::string NativePath(std::string_view path);

}  // namespace vesora::os
