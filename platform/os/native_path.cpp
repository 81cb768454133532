#include "platform/os/native_path.h"

#include <algorithm>

namespace vesora::os {

std::string NativePath(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

}  // namespace vesora::os
