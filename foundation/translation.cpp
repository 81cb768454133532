// Translation of forms and data modules from the translation table.
#include "foundation/translation.h"

#include <fstream>

#include "foundation/folders.h"
#include "foundation/message_boxes.h"
#include "platform/db/component.h"
#include "platform/db/field.h"
#include "platform/os/exceptions.h"

namespace vesora {
namespace {

// Puts the texts of a translation table into the components of a form or data module. The
// program-wide holder hands its dataset to Leer_Idioma, which opens it if needed, filters it to
// the rows of the target's class and has the target find each component and apply the text. The
// filter stays on afterwards, and the next call replaces it. Separately, ReadTranslationSource
// parses the text source into rows, from which MakeTranslationTable builds a table that
// Leer_Idioma can read.
constexpr const char* kClosedTable = "Error %s.Leer_Idioma: base de datos de idioma cerrada";

// Doubles inner quotes, the form TTextTable's filter parser turns back into single ones: it's
// becomes 'it''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

void PlainMessage(const std::string& text) { Avisos::ShowMessageBox("", text, Avisos::mkInformation); }

// A backslash at the end or before any character other than n, t or a backslash raises an
// exception; line serves just for its message. "\N" is therefore valid only as a whole text, which
// the caller tests beforehand.
std::string Unescape(const std::string& text, int line) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) throw Exception("Texte mal form\u00E9 \u00E0 la ligne " + std::to_string(line));
        switch (text[i]) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            default: throw Exception("Texte mal form\u00E9 \u00E0 la ligne " + std::to_string(line));
        }
    }
    return out;
}

}  // namespace

// The old table is closed before the assignment frees it. One set through Use is closed but not
// freed.
void TTranslationTable::Adopt(std::unique_ptr<TDataSet> table) {
    Close();
    owned_ = std::move(table);
    dataSet_ = owned_.get();
}

// The table must not be the adopted one, which the reset frees. The caller must keep it alive
// until another is set, because the next Adopt or Use closes it first.
void TTranslationTable::Use(TDataSet* table) {
    Close();
    owned_.reset();
    dataSet_ = table;
}

// dataSet_ stays set, so Leer_Idioma can open the table again.
void TTranslationTable::Close() {
    if (!dataSet_) return;
    try {
        dataSet_->Close();
    } catch (...) {
    }
}

TTranslationTable& TranslationTable() {
    static TTranslationTable table;
    return table;
}

std::string TranslationTablePath() {
    return UtilSistema::JoinPath(UtilSistema::GetProgramFolder(), UtilSistema::GetProgramFileName(false) + "_fra.dat");
}

void Leer_Idioma(TTranslationTarget& target) { Leer_Idioma(target, TranslationTable().DataSet()); }

void Leer_Idioma(TTranslationTarget& target, TDataSet* table) {
    const bool dataModule = target.IsDataModule();
    if (!dataModule && target.Translated()) return;
    if (table && !table->Active()) {
        try {
            // A failed opening is not reported here; the Active test below turns it into the
            // closed-table message.
            table->Open();
        } catch (const std::exception&) {
        }
    }
    if (!table || !table->Active()) {
        std::string message = kClosedTable;
        message.replace(message.find("%s"), 2, target.ComponentName());
        PlainMessage(message);
        return;
    }
    // Set after the closed-table return, so a form met with a closed table can be translated on a
    // later call. Set before the rows are read, so an exception among them does not lead to a
    // second attempt.
    if (!dataModule) target.SetTranslated();

    // The filter text comes before switching on. If filtering is still on from an earlier call,
    // SetFilter already applies the new class name.
    table->SetFilter("sForm = " + Quoted(target.ClassName()));
    table->SetFiltered(true);
    table->First();
    TField* control = table->FieldByName("sControl");
    TField* property = table->FieldByName("sCampo");
    TField* translation = table->FieldByName("sTraduccion");
    TTranslatedComponent current;
    bool looked = false;
    while (!table->Eof()) {
        const std::string name = control->AsString();
        // The component of the previous row serves as long as the rows name
        // it exactly; another spelling looks it up again.
        if (!looked || current.Handle == nullptr || current.Name != name) {
            // A name without a component leaves Handle null and is looked up again for each of its
            // rows.
            current = target.FindComponent(name);
            looked = true;
        }
        const std::string kind = property->AsString();
        if (current.Handle) {
            if (translation->IsNull()) {
                PlainMessage("Campo " + name + "." + kind + " no traducido");
            } else {
                const std::string message = target.Apply(current, kind, translation->AsString());
                if (!message.empty()) PlainMessage(message);
            }
        } else if (kind == "FormCaption" && !translation->IsNull()) {
            target.SetCaption(translation->AsString());
        }
        table->Next();
    }
    target.Finish();
}

std::string TDataModuleTranslation::ComponentName() const { return module_.Name(); }

TTranslatedComponent TDataModuleTranslation::FindComponent(const std::string& name) {
    TComponent* found = module_.FindComponent(name);
    if (!found) return {};
    return {found, found->Name()};
}

std::string TDataModuleTranslation::Apply(const TTranslatedComponent& component, const std::string& property,
                                          const std::string& text) {
    // Handle was stored from a TComponent pointer, so the void pointer must go back to that type
    // before the dynamic_cast. Components that are not fields are ignored.
    auto* field = dynamic_cast<TField*>(static_cast<TComponent*>(component.Handle));
    if (field && property == "DisplayLabel") field->SetDisplayLabel(text);
    return "";
}

// Opened in binary mode, so the CR of a CR LF ending is removed by hand. Skipped lines are counted
// too, which keeps the number in messages equal to the line in the file.
std::vector<TTranslationRow> ReadTranslationSource(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("Impossible de lire " + path);
    std::vector<TTranslationRow> rows;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> columns;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            // A tab at the end of the line still yields a last, empty column: three tabs always
            // make four columns, and an empty fourth one is an empty text, not NULL.
            columns.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (columns.size() != 4 || columns[0].empty())
            throw Exception(path + ": ligne " + std::to_string(number) + " sans ses quatre colonnes");
        TTranslationRow row{columns[0], columns[1], columns[2], std::nullopt};
        if (columns[3] != "\\N") row.Text = Unescape(columns[3], number);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::unique_ptr<TTextTable> MakeTranslationTable(const std::vector<TTranslationRow>& rows) {
    auto table = std::make_unique<TTextTable>();
    table->SetName("TblIdioma");
    table->Columns = {"sForm", "sControl", "sCampo", "sTraduccion"};
    // Just the fourth column can be NULL; an empty control name stays an empty text.
    for (const TTranslationRow& row : rows) table->Rows.push_back({row.Form, row.Control, row.Property, row.Text});
    return table;
}

}  // namespace vesora
