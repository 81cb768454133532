// Values Vesora chose once for what stored files and peers depend on: the
// engine signature, the program's identity texts, built-in passwords and key
// sources. Each is a named setting with its default here; a value never
// changes once files have been written with it.
#pragma once

namespace vesora::settings {

}  // namespace vesora::settings
