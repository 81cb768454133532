// Run-time translation of form texts. Forms and the data module are designed
// with Spanish texts; the French ones come from the translation table, a
// read-only table of four text columns shipped beside the program file as
// "<program>_fra.dat":
//   sForm        the class name of the form or data module ("TFmCalendario")
//   sControl     the name of a component it owns; for the form's own caption
//                a name that matches no component
//   sCampo       which text: "Caption", "Hint", "Items", "DisplayLabel",
//                "Titulo" or "FormCaption"
//   sTraduccion  the French text; for "Items" the lines of a list; NULL for a
//                text not translated yet
// Rows are read in stored order; the rows of one component follow one another.
//
// Leer_Idioma translates one form or data module through TTranslationTarget,
// which the user-interface layer implements for forms (with the rules by
// component kind) and TDataModuleTranslation here for data modules (whose
// fields get their display labels).
//
// The French texts are kept in the repository as a UTF-8 source, one row a
// line: the four columns separated by tabs; in the text "\n" is a line break,
// "\t" a tab and "\\" a backslash; a text of "\N" alone is NULL. Blank lines
// and lines starting with "#" are ignored.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text_table.h"

namespace vesora {

class TComponent;
class TDataSet;

// A component found by name in the form or data module being translated.
struct TTranslatedComponent {
    void* Handle = nullptr;  // the target's own reference; nullptr: none found
    std::string Name;        // the component's name as it is written
};

class TTranslationTarget {
public:
    virtual ~TTranslationTarget() = default;
    virtual std::string ClassName() const = 0;
    virtual std::string ComponentName() const = 0;
    // A data module is translated on every call; a form only once.
    virtual bool IsDataModule() const = 0;
    virtual bool Translated() const = 0;
    virtual void SetTranslated() = 0;
    // The owned component of that name, compared without case.
    virtual TTranslatedComponent FindComponent(const std::string& name) = 0;
    // Writes a text into the component by its kind; a property the kind does
    // not take is ignored. Returns a message to show, or "".
    virtual std::string Apply(const TTranslatedComponent& component, const std::string& property,
                              const std::string& text) = 0;
    virtual void SetCaption(const std::string& text) = 0;
    // After the last row.
    virtual void Finish() {}
};

// The program's translation table.
class TTranslationTable {
public:
    // The table in use (may be closed); nullptr when there is none.
    TDataSet* DataSet() const { return dataSet_; }
    // Takes the table over; the previous one is closed and freed.
    void Adopt(std::unique_ptr<TDataSet> table);
    // Uses a table the caller keeps; nullptr: none.
    void Use(TDataSet* table);
    // Closes the table (a failure is ignored).
    void Close();

private:
    std::unique_ptr<TDataSet> owned_;
    TDataSet* dataSet_ = nullptr;
};

TTranslationTable& TranslationTable();

// The path of the shipped table: the program file's full path without its
// extension, followed by "_fra.dat".
std::string TranslationTablePath();

// Translates the target from the program's translation table; messages go
// to the installed boxes.
void Leer_Idioma(TTranslationTarget& target);
// The same from a given table (nullptr: no table).
void Leer_Idioma(TTranslationTarget& target, TDataSet* table);

// The data module: a component whose owned fields take "DisplayLabel" rows.
class TDataModuleTranslation final : public TTranslationTarget {
public:
    TDataModuleTranslation(TComponent& module, std::string className)
        : module_(module), className_(std::move(className)) {}
    std::string ClassName() const override { return className_; }
    std::string ComponentName() const override;
    bool IsDataModule() const override { return true; }
    bool Translated() const override { return false; }
    void SetTranslated() override {}
    TTranslatedComponent FindComponent(const std::string& name) override;
    std::string Apply(const TTranslatedComponent& component, const std::string& property,
                      const std::string& text) override;
    void SetCaption(const std::string&) override {}

private:
    TComponent& module_;
    std::string className_;
};

// The source of the French texts.
struct TTranslationRow {
    std::string Form, Control, Property;
    std::optional<std::string> Text;
};
// Reads the source; a line without four columns raises vesora::Exception
// naming its line number.
std::vector<TTranslationRow> ReadTranslationSource(const std::string& path);
// A read-only text table with the four columns and the rows, closed.
std::unique_ptr<TTextTable> MakeTranslationTable(const std::vector<TTranslationRow>& rows);

}  // namespace vesora
