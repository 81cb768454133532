// Values Vesora chose once for what stored files and peers depend on: the
// engine signature, the program's identity texts, built-in passwords and key
// sources. Each is a named setting with its default here; a value never
// changes once files have been written with it.
#pragma once

#include <string_view>

namespace vesora::settings {

// The engine's built-in signature. The MD5 digest of its bytes heads every
// table file, backup, copy stream and table stream and every remote frame, so
// only an engine with the same signature reads them. The same ten characters
// mark live engine handle objects.
inline constexpr std::string_view EngineSignature = "VesoraData";

}  // namespace vesora::settings
