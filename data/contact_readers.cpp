// What other windows read of a contact: its phones and e-mail addresses as
// lines, its main e-mail, a professional value with its personal one as a
// fallback (and the other way round), and its address blocks for letters,
// labels and envelopes. All read the current record of the dataset given.
#include "data/data_module.h"
#include "foundation/text_lines.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

constexpr int kCompany = 0;

std::string Value(const TDataSet& dataSet, const std::string& name) {
    return dataSet.FieldByName(name)->AsString();
}

bool IsCompany(const TDataSet& dataSet) {
    return dataSet.FieldByName("pTipoContacto")->AsInteger() == kCompany;
}

// The rows of a multi-value memo, each with its columns cells (missing cells
// empty), from the first to the last line.
std::vector<std::vector<std::string>> MemoRows(const TDataSet& dataSet, const char* name, int columns) {
    // The row count rounds up: 7 lines in 3 columns give 3 rows, the last with two empty cells.
    // Callers can therefore index any column below columns without a check. columns must be above
    // 0, since it is also the step of the loop.
    const std::vector<std::string> lines = UtilSistema::SplitTextLines(Value(dataSet, name));
    std::vector<std::vector<std::string>> rows;
    const auto width = static_cast<std::size_t>(columns);
    for (std::size_t first = 0; first < lines.size(); first += width) {
        std::vector<std::string> row(width);
        for (std::size_t column = 0; column < width && first + column < lines.size(); ++column)
            row[column] = lines[first + column];
        rows.push_back(std::move(row));
    }
    return rows;
}

// One line of a phone or e-mail list: nothing for a blank value; with labels
// "label: value - extension", the label part left out when it is blank and
// the extension part when there is none.
void AddLine(TStrings& lines, bool withLabels, const std::string& label, const std::string& value,
             const std::string& extension = {}) {
    // Trimming serves the test only; the value is added as it is stored.
    if (Trim(value).empty()) return;
    // Without labels the line is the bare value, and the extension is dropped along with the
    // label.
    if (!withLabels) {
        lines.Add(value);
        return;
    }
    // Label "Bureau", value "0123" and extension "45" give "Bureau: 0123 - 45"; with a blank label
    // the line is "0123 - 45".
    std::string line = Trim(label).empty() ? value : label + ": " + value;
    if (!extension.empty()) line += " - " + extension;
    lines.Add(line);
}

// The label is the field's display name, so changing that name on the dataset changes these lists
// too.
void AddField(TStrings& lines, bool withLabels, const TDataSet& dataSet, const char* name,
              const char* extension = nullptr) {
    const TField& field = *dataSet.FieldByName(name);
    AddLine(lines, withLabels, field.DisplayName(), field.AsString(),
            extension != nullptr ? Value(dataSet, extension) : std::string());
}

// The value, "-" and the extension when there is one.
std::string WithExtension(const TDataSet& dataSet, const char* phone, const char* extension) {
    // "5551234" with extension "12" gives "5551234-12", without the spaces AddLine puts around its
    // dash.
    const std::string ext = Value(dataSet, extension);
    return ext.empty() ? Value(dataSet, phone) : Value(dataSet, phone) + "-" + ext;
}

// An empty value stays empty, so that a missing number does not show as a lone " (p)".
std::string Personal(const std::string& value) {
    return value.empty() ? value : value + " (p)";
}

// Each non-blank line of a memo, trimmed.
void AddMemoLines(TStrings& lines, const std::string& memo) {
    for (const std::string& line : UtilSistema::SplitTextLines(memo))
        if (!Trim(line).empty()) lines.Add(Trim(line));
}

void AddTrimmed(TStrings& lines, const std::string& value) {
    if (!Trim(value).empty()) lines.Add(Trim(value));
}

}  // namespace

// Lines are appended and the list is not cleared, so a caller that reuses a list must empty it
// first. Professional numbers come before personal ones.
void TFormModuloDatos::ListContactPhones(TDataSet& query, TStrings& lines, bool withLabels) {
    AddField(lines, withLabels, query, "Telefono", "ExtTelefono");
    AddField(lines, withLabels, query, "Telefono2", "ExtTelefono2");
    AddField(lines, withLabels, query, "Movil");
    AddField(lines, withLabels, query, "Fax");
    if (IsCompany(query)) {
        // Each person takes six lines of the memo: 0 is used as the label, 2 and 3 as a number
        // with its extension, 4 as a second number, and 5 as the e-mail read by ListContactEmails.
        // Both readers must pass the same width, or the cells of every person after the first
        // would shift.
        for (const auto& person : MemoRows(query, "mContactos", 6)) {
            AddLine(lines, withLabels, person[0], person[2], person[3]);
            AddLine(lines, withLabels, person[0], person[4]);
        }
    }
    // Rows here have three cells: label, number, extension. The personal memo below has two, with
    // no extension, so the widths cannot be exchanged.
    for (const auto& row : MemoRows(query, "mTelefonos", 3))
        AddLine(lines, withLabels, row[0], row[1], row[2]);
    for (const char* name : {"sTfnoPers", "sTfno2Pers", "sMovilPers", "sFaxPers"})
        AddField(lines, withLabels, query, name);
    for (const auto& row : MemoRows(query, "mTelefonosPers", 2))
        AddLine(lines, withLabels, row[0], row[1]);
}

// Appends in the same order as the phones: the main address, a company's people, the other
// professional addresses, then the personal ones.
void TFormModuloDatos::ListContactEmails(TDataSet& query, TStrings& lines, bool withLabels) {
    AddField(lines, withLabels, query, "sEmailPpal");
    if (IsCompany(query))
        for (const auto& person : MemoRows(query, "mContactos", 6))
            AddLine(lines, withLabels, person[0], person[5]);
    for (const auto& row : MemoRows(query, "meMail", 2))
        AddLine(lines, withLabels, row[0], row[1]);
    AddField(lines, withLabels, query, "sEmailPpalPers");
    for (const auto& row : MemoRows(query, "meMailPers", 2))
        AddLine(lines, withLabels, row[0], row[1]);
}

std::string TFormModuloDatos::GetContactMainEmail(TDataSet& query) {
    // Looks at the first row only. When its second cell is empty the search moves on to the next
    // source, even if later rows hold an address.
    auto firstRow = [&query](const char* memo) {
        const auto rows = MemoRows(query, memo, 2);
        return rows.empty() ? std::string() : rows.front()[1];
    };
    // The first non-empty source wins, professional before personal. The e-mails of a company's
    // people in mContactos are not considered, although ListContactEmails lists them.
    std::string email = Value(query, "sEmailPpal");
    if (email.empty()) email = firstRow("meMail");
    if (email.empty()) email = Value(query, "sEmailPpalPers");
    if (email.empty()) email = firstRow("meMailPers");
    return email;
}

// Marks what it returns by origin: a personal value gets " (p)", whether it was asked for or
// fallen back on, and a professional one does not. With Movil null and sMovilPers "600", asking
// for Movil gives "600 (p)"; with sMovilPers null, asking for it gives Movil unmarked.
std::string TFormModuloDatos::GetContactFieldWithFallback(TDataSet& dataSet, const std::string& fieldName) {
    struct TFallback {
        const char* Asked;
        bool Personal;          // the asked value is a personal one
        const char* Extension;  // of the professional phone, when it has one
        const char* Other;      // the value to fall back on
        const char* OtherExtension;
    };
    // Each pair stands here twice, once per direction, so a new pair needs two rows. Extensions
    // are given for the professional phones only: in Extension when such a phone is asked for, in
    // OtherExtension when it is the fallback.
    static constexpr TFallback kFallbacks[] = {
        {"Telefono", false, "ExtTelefono", "sTfnoPers", nullptr},
        {"Telefono2", false, "ExtTelefono2", "sTfno2Pers", nullptr},
        {"Movil", false, nullptr, "sMovilPers", nullptr},
        {"Fax", false, nullptr, "sFaxPers", nullptr},
        {"sEmailPpal", false, nullptr, "sEmailPpalPers", nullptr},
        {"sWebPpal", false, nullptr, "sWebPpalPers", nullptr},
        {"sTfnoPers", true, nullptr, "Telefono", "ExtTelefono"},
        {"sTfno2Pers", true, nullptr, "Telefono2", "ExtTelefono2"},
        {"sMovilPers", true, nullptr, "Movil", nullptr},
        {"sFaxPers", true, nullptr, "Fax", nullptr},
        {"sEmailPpalPers", true, nullptr, "sEmailPpal", nullptr},
        {"sWebPpalPers", true, nullptr, "sWebPpal", nullptr},
    };
    for (const TFallback& fallback : kFallbacks) {
        if (!SameText(fieldName, fallback.Asked)) continue;
        // Null decides, not emptiness: a stored empty string is returned as the answer and does
        // not lead to the fallback.
        if (!dataSet.FieldByName(fallback.Asked)->IsNull()) {
            if (fallback.Personal) return Personal(Value(dataSet, fallback.Asked));
            return fallback.Extension != nullptr ? WithExtension(dataSet, fallback.Asked, fallback.Extension)
                                                 : Value(dataSet, fallback.Asked);
        }
        if (fallback.Personal)
            return fallback.OtherExtension != nullptr
                       ? WithExtension(dataSet, fallback.Other, fallback.OtherExtension)
                       : Value(dataSet, fallback.Other);
        return Personal(Value(dataSet, fallback.Other));
    }
    // A field name outside the table gives an empty string, not the field's own value.
    return {};
}

void TFormModuloDatos::BuildAddressLines(int kind, TDataSet* dataSet, TStrings* lines) {
    if (lines == nullptr) return;
    // Cleared before the dataset is checked, so a closed or empty dataset leaves an empty list and
    // not the lines of an earlier contact.
    lines->Clear();
    if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty()) return;
    TDataSet& contact = *dataSet;
    AddTrimmed(*lines, Value(contact, "sNombreCompletoCalc"));
    // Kind 1 puts these lines between the name and the address, then shares the address block of
    // kind 0 below. Any kind other than 0, 1 or 2 gives the name alone.
    if (kind == 1) {
        const char* const person[] = {"Cargo", "Departamento", "Empresa"};
        const char* const company[] = {"Contacto", "Puesto"};
        if (IsCompany(contact))
            for (const char* name : company)
                AddTrimmed(*lines, Value(contact, name));
        else
            for (const char* name : person)
                AddTrimmed(*lines, Value(contact, name));
    }
    if (kind == 0 || kind == 1) {
        AddMemoLines(*lines, Value(contact, "mDireccion"));
        for (const char* name : {"sPoblacionCalc", "sProvinciaCalc", "sPais"})
            AddTrimmed(*lines, Value(contact, name));
    } else if (kind == 2) {
        AddMemoLines(*lines, Value(contact, "mDireccionPers"));
        for (const char* name : {"sPoblacionPersCalc", "sProvinciaPersCalc", "sPaisPers"})
            AddTrimmed(*lines, Value(contact, name));
    }
}

// The name normally takes the first line, so a second one means there is an address: name and town
// give 2 and true, the name alone gives 1 and false. With kind 1 the position lines would count as
// well.
bool TFormModuloDatos::HasAddress(int kind, TDataSet& dataSet) {
    TStringList lines;
    BuildAddressLines(kind, &dataSet, &lines);
    return lines.Count() > 1;
}

void TFormModuloDatos::BuildMailingAddressLines(TDataSet& query, TStrings& lines) {
    // Tested with kind 0 but built with kind 1: a job title without an address must not pass for
    // an address.
    if (HasAddress(0, query)) {
        BuildAddressLines(1, &query, &lines);
    } else if (query.FieldByName("pTipoContacto")->AsInteger() < 1) {
        // A company without a professional address gets its name only; its personal address fields
        // are not tried.
        lines.Clear();
        lines.Add(Value(query, "Nombre"));
    } else {
        // Any other contact falls back on the personal block, which may hold just the name when
        // that address is blank too.
        BuildAddressLines(2, &query, &lines);
    }
}

}  // namespace vesora
