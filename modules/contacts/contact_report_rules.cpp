/*
 * Turns the current contact record into plain strings for printing and does no drawing.
 * FullReportBlocks is the main path: it tests the chosen section bits, reads fields through the
 * null-tolerant helpers at the top, expands list fields with ListLines and returns the blocks in
 * print order. ContactGroupOf and ContactHeaderOf give the heading and the name line of the same
 * record. The functions that take the query read whatever record it stands on, so the caller must
 * place it first. Apart from the fixed list of section names, no state is kept between calls.
 */
#include "modules/contacts/contact_report_rules.h"

#include <array>
#include <filesystem>

#include "data/data_module.h"
#include "data/form_controls.h"
#include "foundation/grid_memo.h"
#include "foundation/text_utils.h"
#include "foundation/windows/memo_grid.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/string_list.h"
#include "platform/os/utf8_text.h"

namespace vesora::contacts {

namespace {

// A field the query does not have and a null field both read as an empty string. Callers therefore
// only test for emptiness, and a query without one of the columns still gives a report.
std::string Text(TDataSet& query, const char* field) {
    TField* found = query.FindField(field);
    return found != nullptr && !found->IsNull() ? found->AsString() : std::string();
}

bool IsNull(TDataSet& query, const char* field) {
    TField* found = query.FindField(field);
    return found == nullptr || found->IsNull();
}

bool Flag(TDataSet& query, const char* field) {
    TField* found = query.FindField(field);
    return found != nullptr && !found->IsNull() && found->AsBoolean();
}

// Answers whether at least one of several fields is filled: the values are run together without
// separators and the callers only test the result for emptiness. The string itself is not fit for
// printing.
std::string Joined(TDataSet& query, std::initializer_list<const char*> fields) {
    std::string all;
    for (const char* field : fields) all += Text(query, field);
    return all;
}

std::string FirstCharacter(const std::string& text) { return Utf8Left(text, 1); }

std::string Upper(const std::string& text) { return UtilSistema::UpperCaseAccented(text); }

// Number "5551234" with extension "12" gives "5551234-12"; without an extension the number stands
// alone.
std::string WithExtension(TDataSet& query, const char* phone, const char* extension) {
    const std::string number = Text(query, phone), ext = Text(query, extension);
    return ext.empty() ? number : number + "-" + ext;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Text made only of spaces and tabs leaves here, so the length below is always computed from
    // two real positions. For "  ab " first is 2 and last is 3, which gives a length of 2.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The caption and its value are pushed together, so row n of Captions belongs to row n of Values.
// An empty value still makes a row.
void Add(TContactBlock& block, TDataSet& query, const char* field, std::string value) {
    block.Captions.push_back(CaptionOf(query, field));
    block.Values.push_back(std::move(value));
}

void AddField(TContactBlock& block, TDataSet& query, const char* field) { Add(block, query, field, Text(query, field)); }

// The address lines of a kind without the first one (the name, already on the name line).
std::vector<std::string> AddressLines(TFormModuloDatos& data, TDataSet& query, int kind) {
    std::vector<std::string> lines;
    // The callers pass kind 1 for the business address and 2 for the personal one. A kind without
    // an address gives no lines, so its block prints with the rows alone.
    if (!data.HasAddress(kind, query)) return lines;
    TStringList list;
    data.BuildAddressLines(kind, &query, &list);
    for (int i = 1; i < list.Count(); ++i) lines.push_back(list.Get(i));
    return lines;
}

// The photo file of the contact when section 0 is chosen and it names a regular file.
std::string PhotoOf(TDataSet& query, TSectionSet sections) {
    if (!Has(sections, rsPhoto)) return {};
    const std::string path = Text(query, "mFoto");
    // The error_code form makes a path that cannot be examined count as "no photo" instead of
    // throwing in the middle of a report.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error) ? path : std::string();
}

// The ten user-field captions and the contact fields bound to them.
class TUserFields : public TUserFieldControls {
public:
    // Slot n - 1 of both arrays belongs to user field n. Numbers outside 1 to 10 are refused with
    // false and leave the arrays as they were.
    std::array<std::string, 10> Captions;
    std::array<std::string, 10> Fields;
    bool IsReport() const override { return true; }
    bool SetLabelCaption(int n, const std::string& caption) override {
        if (n < 1 || n > 10) return false;
        Captions[static_cast<std::size_t>(n - 1)] = caption;
        return true;
    }
    bool BindMemo(int n, const std::string& fieldName) override {
        if (n < 1 || n > 10) return false;
        Fields[static_cast<std::size_t>(n - 1)] = fieldName;
        return true;
    }
};

}  // namespace

const std::vector<std::string>& SectionNames() {
    // The place in this list is the bit number in TReportSection, 18 names for bits 0 to 17. A
    // section added to the enum needs its name at the same place here.
    static const std::vector<std::string> names = {
        "Photographie", "Communication", "Information", "Contacts d'entreprise", "Autres téléphones",
        "Autres e-mails", "Autres webs", "Communication personnelle", "Information personnelle",
        "Autres téléphones personnels", "Autres e-mails personnels", "Autres webs personnels",
        "Données confidentielles", "Pages web protégées", "Champs utilisateur", "Catégories", "Notes",
        "Notes de poche"};
    return names;
}

std::string CaptionOf(TDataSet& query, const std::string& field) {
    TField* found = query.FindField(field);
    return (found != nullptr ? found->DisplayLabel() : field) + ":";
}

// Key decides where one group ends and the next begins, Heading is what prints above it. In order
// 1 "ana" and "Ana" both give the key "A" and the heading "Lettre A". The orders outside 1 to 5
// group by PGRUPO and only print sGrupo, so two groups with the same name stay apart.
TContactGroup ContactGroupOf(TDataSet& query, int order) {
    const auto letter = [](const std::string& character) { return TContactGroup{character, "Lettre " + character}; };
    switch (order) {
        case 1: return letter(Upper(FirstCharacter(Text(query, "NOMBRE"))));
        case 2: {
            // The character as stored groups: "a" and "A" are two groups with one heading.
            const std::string first = FirstCharacter(Text(query, "Empresa"));
            return {first, "Lettre " + Upper(first)};
        }
        case 3: return letter(Upper(FirstCharacter(Text(query, "sNombrePropio"))));
        case 4: return letter(Upper(FirstCharacter(Text(query, "sApellido1"))));
        case 5: return letter(Upper(FirstCharacter(Text(query, "sApellido2"))));
        default: return {Text(query, "PGRUPO"), Text(query, "sGrupo")};
    }
}

std::vector<std::string> ListLines(TDataSet& query, const std::string& field, TListKind kind) {
    const int cells = kind == TListKind::Pairs           ? 2
                      : kind == TListKind::Phones        ? 3
                      : kind == TListKind::Confidential  ? 4
                      : kind == TListKind::ProtectedWebs ? 5
                                                         : 6;
    GridMemoNoDevExp::TDataSetMemo memo(query);
    std::vector<std::string> lines;
    const auto ignore = [](const std::exception&, const std::string&) {};
    // Rows are numbered from 1. The first row with no cells or with only empty cells ends the
    // list, so nothing after a blank row is printed.
    for (int row = 1;; ++row) {
        std::vector<std::string> cell;
        try {
            GridMemoNoDevExp::ReadMemoRow(memo, field, cells, {}, cell, row, ignore);
        } catch (...) {
            continue;
        }
        if (cell.empty()) break;
        bool empty = true;
        for (const std::string& c : cell) empty = empty && c.empty();
        if (empty) break;
        // The row may come back with fewer cells than asked for. Filling it up with empty strings
        // keeps the fixed indexes below in range, up to cell[5] for company contacts.
        cell.resize(static_cast<std::size_t>(cells));
        std::string line;
        if (kind == TListKind::CompanyContacts) {
            // Each part brings its own separator, and a comma is written only when a number stands
            // before it. Name "Ana", title "Jefa", phone "555", extension "12" and mobile "600"
            // give "Ana (Jefa): 555 - 12, 600"; without the phone and extension it is "Ana (Jefa):
            // 600".
            const std::string &name = cell[0], &title = cell[1], &phone = cell[2], &ext = cell[3], &mobile = cell[4],
                              &mail = cell[5];
            line = name;
            if (!title.empty()) line = name + " (" + title + ")";
            if (!(name + title).empty()) line += ":";
            if (!phone.empty()) line += " " + phone;
            if (!ext.empty()) line += " - " + ext;
            if (!mobile.empty()) line += std::string((phone + ext).empty() ? "" : ",") + " " + mobile;
            if (!mail.empty()) line += std::string((phone + ext + mobile).empty() ? "" : ",") + " " + mail;
        } else {
            // The comment and the value give "Casa: 555", and a phone list adds the extension as "
            // - 12". Of a confidential or protected web row only the first two cells reach the
            // line, whatever the others hold.
            line = (cell[0].empty() ? "" : cell[0] + ": ") + cell[1];
            if (kind == TListKind::Phones && !cell[2].empty()) line += " - " + cell[2];
        }
        lines.push_back(line);
    }
    return lines;
}

TContactHeader ContactHeaderOf(TDataSet& query) {
    TField* kind = query.FindField("pTipoContacto");
    // The computed full name wins and NOMBRE stands in when it is empty. The values are placed by
    // position, so their order must stay that of TContactHeader. Kind receives the caption of the
    // type field, not its value, and is empty for a contact without a type.
    return {Text(query, "sNombreCompletoCalc").empty() ? Text(query, "NOMBRE") : Text(query, "sNombreCompletoCalc"),
            CaptionOf(query, "sGrupo"), Text(query, "sGrupo"),
            kind != nullptr && !kind->IsNull() ? CaptionOf(query, "pTipoContacto") : ""};
}

std::vector<TContactBlock> FullReportBlocks(TFormModuloDatos& data, TDataSet& query, TSectionSet sections) {
    std::vector<TContactBlock> blocks;
    // Adds a block for a list field, unless its section is off or the field is empty. The caption
    // stands beside the first line and each later line gets an empty one, so captions and values
    // stay level.
    const auto list = [&](int section, const char* band, const char* field, TListKind kind) {
        if (!Has(sections, section) || Text(query, field).empty()) return;
        TContactBlock block{band, {}, {}, {CaptionOf(query, field)}, {}};
        const std::vector<std::string> lines = ListLines(query, field, kind);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) block.Captions.push_back({});
            block.Values.push_back(lines[i]);
        }
        blocks.push_back(std::move(block));
    };
    const auto text = [&](int section, const char* band, const char* field) {
        if (!Has(sections, section) || Text(query, field).empty()) return;
        TContactBlock block{band, {}, {}, {CaptionOf(query, field)}, {Text(query, field)}};
        blocks.push_back(std::move(block));
    };
    const std::string photo = PhotoOf(query, sections);
    // Only a stored type 0 makes a company. A contact without a type is treated as a person and
    // gets the professional and occupation blocks. IsNull is also true for an absent field, so
    // FieldByName is reached only when the field exists.
    const bool company = !IsNull(query, "pTipoContacto") && query.FieldByName("pTipoContacto")->AsInteger() == 0;

    // Communication: the business block, then the personal one.
    bool business = false;
    const bool businessData =
        !Joined(query, {"mDireccion", "sPoblacionCalc", "sProvinciaCalc", "sPais"}).empty() ||
        !Joined(query, {"TELEFONO", "ExtTelefono", "TELEFONO2", "ExtTelefono2", "MOVIL", "FAX", "sEmailPpal", "sWebPpal"})
             .empty();
    // One filled address or communication field is enough for the whole block. All its rows are
    // then added, the empty ones with their captions too.
    if (Has(sections, rsCommunication) && businessData) {
        business = true;
        TContactBlock block{"BandaComunicacion", photo, AddressLines(data, query, 1), {}, {}};
        Add(block, query, "TELEFONO", WithExtension(query, "TELEFONO", "ExtTelefono"));
        Add(block, query, "TELEFONO2", WithExtension(query, "TELEFONO2", "ExtTelefono2"));
        for (const char* field : {"MOVIL", "FAX", "sEmailPpal", "sWebPpal"}) AddField(block, query, field);
        blocks.push_back(std::move(block));
    }
    const bool personalAddress = !Joined(query, {"mDireccionPers", "sPoblacionPersCalc", "sProvinciaPersCalc", "sPaisPers"}).empty();
    const bool personalData =
        personalAddress ||
        !Joined(query, {"sTfnoPers", "sTfno2Pers", "sMovilPers", "sFaxPers", "sEmailPpalPers", "sWebPpalPers"}).empty();
    bool personal = false;
    // The personal block prints when its own section is chosen, and also takes the place of the
    // business block when general communication is chosen but the contact has no business data. A
    // contact with only a home phone therefore still shows it.
    if (personalData && (Has(sections, rsPersonalCommunication) || (Has(sections, rsCommunication) && !business))) {
        personal = true;
        // The photo prints once: beside the business block if there is one, otherwise beside the
        // personal one, otherwise in a block of its own further down.
        TContactBlock block{"BandaComunicacionPers", business ? std::string() : photo, {}, {}, {}};
        // The caption above the address is needed only when a business block has printed before
        // it, to tell the two addresses apart.
        if (business && personalAddress) block.Address.push_back(CaptionOf(query, "mDireccionPers"));
        for (std::string& line : AddressLines(data, query, 2)) block.Address.push_back(std::move(line));
        for (const char* field : {"sTfnoPers", "sTfno2Pers", "sMovilPers", "sFaxPers", "sEmailPpalPers", "sWebPpalPers"})
            AddField(block, query, field);
        blocks.push_back(std::move(block));
    }
    if (!photo.empty() && !business && !personal) blocks.push_back({"BandaFoto", photo, {}, {}, {}});

    if (Has(sections, rsInformation) && company && !Joined(query, {"sIdEmpresa", "CONTACTO", "Puesto", "sCodigo"}).empty()) {
        TContactBlock block{"BandaInfoEmpresa", {}, {}, {}, {}};
        for (const char* field : {"CONTACTO", "Puesto", "sIdEmpresa", "sCodigo"}) AddField(block, query, field);
        blocks.push_back(std::move(block));
    }
    if (company) list(rsCompanyContacts, "BandaContactos", "mContactos", TListKind::CompanyContacts);
    if (Has(sections, rsInformation) && !company) {
        const auto fields = {"Empresa", "Cargo", "Departamento", "sOficina", "sJefe", "sAsistente", "sCodigo"};
        std::string joined;
        for (const char* field : fields) joined += Text(query, field);
        if (!joined.empty()) {
            TContactBlock block{"BandaInfoProfesional", {}, {}, {}, {}};
            for (const char* field : fields) AddField(block, query, field);
            blocks.push_back(std::move(block));
        }
        // An emergency contact gets this block even without an occupation, so the mark is not lost
        // from the report.
        if (!Text(query, "OCUPACION").empty() || Flag(query, "FEMERGENCIA")) {
            TContactBlock block{"BandaOcupacion", {}, {}, {}, {}};
            AddField(block, query, "OCUPACION");
            Add(block, query, "FEMERGENCIA", query.FieldByName("FEMERGENCIA")->DisplayText());
            blocks.push_back(std::move(block));
        }
    }
    list(rsOtherPhones, "BandaOtrosTfnos", "mTelefonos", TListKind::Phones);
    list(rsOtherEmails, "BandaOtrosEmails", "meMail", TListKind::Pairs);
    list(rsOtherWebs, "BandaOtrasWebs", "mWeb", TListKind::Pairs);
    if (Has(sections, rsPersonalInformation) &&
        (!Joined(query, {"sSexo", "sApodo", "DNI", "SegSocial", "Conyuge", "mFoto"}).empty() || !IsNull(query, "FECHANACIM") ||
         !IsNull(query, "FechaAniversario"))) {
        TContactBlock block{"BandaInfoPersonal", {}, {}, {}, {}};
        for (const char* field : {"sSexo", "sApodo", "DNI", "SegSocial"}) AddField(block, query, field);
        // The reminder flag is printed as text after the date, as in "01/02/1980  Aviso". The
        // wedding date below follows the same pattern with its own flag.
        Add(block, query, "FECHANACIM", Text(query, "FECHANACIM") + (Flag(query, "FAVISONACIM") ? "  Aviso" : ""));
        AddField(block, query, "Conyuge");
        Add(block, query, "FechaAniversario",
            Text(query, "FechaAniversario") + (Flag(query, "fAniversario") ? "  Aviso" : ""));
        AddField(block, query, "mFoto");
        blocks.push_back(std::move(block));
    }
    // Shares the section bit of the block above but has its own test, so children print even when
    // the other personal fields are all empty.
    text(rsPersonalInformation, "BandaHijos", "mHijos");
    list(rsOtherPersonalPhones, "BandaOtrosTfnosPers", "mTelefonosPers", TListKind::Pairs);
    list(rsOtherPersonalEmails, "BandaOtrosEmailsPers", "meMailPers", TListKind::Pairs);
    list(rsOtherPersonalWebs, "BandaOtrasWebsPers", "mWebPers", TListKind::Pairs);
    list(rsConfidential, "BandaConfidencial", "mBancos", TListKind::Confidential);
    list(rsProtectedWebs, "BandaPasswords", "mPasswords", TListKind::ProtectedWebs);
    if (Has(sections, rsUserFields)) {
        TUserFields fields;
        data.ApplyUserFieldNames(fields, false);
        // Bands are numbered from 1 while the arrays start at 0, so index 0 goes to
        // "ChildBandCampo1". A user field that is bound to no column, or is empty in this contact,
        // is left out.
        for (std::size_t n = 0; n < 10; ++n) {
            const std::string value = fields.Fields[n].empty() ? std::string() : Text(query, fields.Fields[n].c_str());
            if (!value.empty())
                blocks.push_back({"ChildBandCampo" + std::to_string(n + 1), {}, {}, {fields.Captions[n]}, {value}});
        }
    }
    if (Has(sections, rsCategories)) {
        // The category names are asked of the data module without passing the query, so the query
        // given to this function must be the data module's own contacts query.
        const std::string names = data.GetContactCategoryNames();
        if (!names.empty()) blocks.push_back({"ChildBandCategorias", {}, {}, {CaptionOf(query, "ATRIBUTOS")}, {names}});
    }
    text(rsNotes, "ChildBandNotas", "NOTAS");
    text(rsPocketNotes, "ChildBandNotasBolsillo", "NOTASMINI");
    return blocks;
}

std::string ReportTitleWithOrder(const std::string& title, const std::string& orderCaption) {
    return title + " (" + orderCaption + ")";
}

void AddLabelLines(const std::vector<std::string>& address, int indent, int blankLines, std::vector<std::string>& memo) {
    for (int i = 0; i < blankLines; ++i) memo.emplace_back();
    // Trimming serves only for the blank test; the line is added with its own spaces after the
    // indent. A negative indent counts as 0, since it would otherwise become a huge length. The
    // memo is added to, not cleared, so several addresses can be gathered in it.
    for (const std::string& line : address)
        if (!Trimmed(line).empty()) memo.push_back(std::string(static_cast<std::size_t>(std::max(indent, 0)), ' ') + line);
}

}  // namespace vesora::contacts
