// Live spelling: the program's spell checker underlines the misspelled words
// of a text editor while the user types. Multi-line editors underline
// through their document; a single-line edit shows the underlines as a
// preedit format, so its text itself is never changed.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace vesora {

class TSpellChecker;

// A word of a text: its start and length in UTF-16 units.
struct TWordSpan {
    int Start = 0;
    int Length = 0;
};
// The words of a text: runs of letters (with apostrophes and hyphens inside
// them, as in "l'été" and "c'est-à-dire"); runs holding a digit are no words.
// wordCharacters are further characters that belong to words (an editor's
// "_" makes "nom_client" one word).
std::vector<TWordSpan> WordsOf(const QString& text, const QString& wordCharacters = {});
// The words the checker does not know.
std::vector<TWordSpan> MisspelledWords(TSpellChecker& checker, const QString& text,
                                       const QString& wordCharacters = {});

}  // namespace vesora

namespace vesora::UtilSistema {

// Adds the control to the live-spelling controls when the program has a
// spell checker whose options ask for live spelling; removes it.
// wordCharacters as for WordsOf.
void StartLiveSpelling(QWidget* control, const QString& wordCharacters = {});
void StopLiveSpelling(QWidget* control);
bool IsLiveSpelling(const QWidget* control);

}  // namespace vesora::UtilSistema
