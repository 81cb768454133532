// The French text of an engine error, for a user's error box. The engine's
// own message (EVdbEngineError::what) keeps its catalogue wording for logs,
// peers and the server; the box shows this one, with the code kept.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/engine_errors.h"

namespace vesora {

class EVdbEngineError;

// The catalogue's French message of the code, filled from the context: the
// table, field and other names in place, the parsers' own English detail
// (the context's Message) left out of the SQL and filter errors. "Erreur
// inconnue" for a code without a message.
std::string FormatFrenchErrorMessage(uint32_t errorCode, const TErrorContext& context);
// The same from the context the exception copied.
std::string FrenchErrorMessage(const EVdbEngineError& error);
// "Erreur n° <code> du moteur de base de données : <French message>".
std::string FrenchUserMessage(const EVdbEngineError& error);

}  // namespace vesora
