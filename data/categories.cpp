// A contact's categories and the names of its user fields. Categories are
// the rows of BdCategorias, ids 1..256; a contact's ATRIBUTOS holds 256
// characters, "1" at position n when it has category n (any other length
// counts as none). User fields are the ten memos mCampoUsuario1..10 of a
// contact, named by the rows of BdDireccCampos (ids 1..10). Rows with ids
// outside those ranges are neither counted nor shown.
#include <algorithm>
#include <array>

#include "data/data_module.h"
#include "data/kept_state.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {

namespace {

constexpr int kCategories = 256;
constexpr int kUserFields = 10;
constexpr const char* kUnnamedUserField = "Champ utilisateur";

bool IsCategoryId(int id) {
    return id >= 1 && id <= kCategories;
}
bool IsUserFieldId(int id) {
    return id >= 1 && id <= kUserFields;
}

// The flags of a contact, 256 "0" when its value has another length.
std::string CategoryFlags(const TDataSet& dataSet) {
    // An older or imported record may hold fewer or more flags: the missing
    // ones are "0" and the extra ones are dropped, so that an edit keeps the
    // categories it has.
    std::string flags = dataSet.FieldByName("ATRIBUTOS")->AsString().substr(0, kCategories);
    flags.resize(kCategories, '0');
    return flags;
}

// The lowest id from 1 to last that no row of the table holds in
// IdRegistro; 0 when every one is taken.
int LowestFreeId(TDataSet& table, int last) {
    TKeptDataSetState kept(table);
    table.SetFiltered(false);
    std::vector<bool> used(static_cast<std::size_t>(last) + 1, false);
    TField& id = *table.FieldByName("IdRegistro");
    for (table.First(); !table.Eof(); table.Next())
        if (!id.IsNull() && id.AsInteger() >= 1 && id.AsInteger() <= last)
            used[static_cast<std::size_t>(id.AsInteger())] = true;
    for (int candidate = 1; candidate <= last; ++candidate)
        if (!used[static_cast<std::size_t>(candidate)]) return candidate;
    return 0;
}

// The number of check boxes that stand for categories: one per row of the
// categories table, as far as the scroll box has boxes.
int CategoryBoxCount(TDataSet& categories, const TCategoryChecks& checks) {
    int rows = 0;
    TKeptDataSetState kept(categories);
    for (categories.First(); !categories.Eof(); categories.Next())
        ++rows;
    return std::min(rows, checks.Count());
}

// "&" shown as itself in a caption that carries an accelerator.
std::string EscapeAmpersands(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '&') escaped += '&';
        escaped += c;
    }
    return escaped;
}

}  // namespace

// --- Categories -----------------------------------------------------------------------------------------

int TFormModuloDatos::FindFreeCategoryId(TDataSet& table) {
    return LowestFreeId(table, kCategories);
}

void TFormModuloDatos::ShowCategoryControls(TCategoryChecks& checks) {
    for (int i = 0; i < checks.Count(); ++i) {
        checks.SetVisible(i, false);
        checks.SetTag(i, 0);
    }
    TDataSet& categories = Dataset("TblCategorias");
    TKeptDataSetState kept(categories);
    int index = 0;
    for (categories.First(); !categories.Eof() && index < checks.Count(); categories.Next()) {
        const TField& id = *categories.FieldByName("IdRegistro");
        if (id.IsNull() || !IsCategoryId(id.AsInteger())) continue;
        checks.SetCaption(index, categories.FieldByName("Categoria")->AsString());
        checks.SetTag(index, id.AsInteger());
        checks.SetVisible(index, true);
        ++index;
    }
}

void TFormModuloDatos::LoadCategoryChecks(TDataSet& dataSet, TCategoryChecks& checks) {
    const std::string flags = CategoryFlags(dataSet);
    const int count = CategoryBoxCount(Dataset("TblCategorias"), checks);
    for (int i = 0; i < count; ++i) {
        const int tag = checks.Tag(i);
        if (!IsCategoryId(tag)) continue;
        checks.SetChecked(i, flags[static_cast<std::size_t>(tag - 1)] == '1');
    }
}

std::string TFormModuloDatos::BuildCategoryString(TCategoryChecks& checks) {
    std::string flags(kCategories, '0');
    const int count = CategoryBoxCount(Dataset("TblCategorias"), checks);
    for (int i = 0; i < count; ++i) {
        const int tag = checks.Tag(i);
        if (IsCategoryId(tag) && checks.Checked(i)) flags[static_cast<std::size_t>(tag - 1)] = '1';
    }
    return flags;
}

std::string TFormModuloDatos::GetContactCategoryNames() {
    TDataSet& contacts = Dataset("QryDireccion");
    if (!contacts.Active() || contacts.IsEmpty()) return {};
    const std::string flags = CategoryFlags(contacts);
    TDataSet& categories = Dataset("TblCategorias");
    TKeptDataSetState kept(categories);
    std::string names;
    for (categories.First(); !categories.Eof(); categories.Next()) {
        const TField& id = *categories.FieldByName("IdRegistro");
        if (id.IsNull() || !IsCategoryId(id.AsInteger())) continue;
        if (flags[static_cast<std::size_t>(id.AsInteger() - 1)] != '1') continue;
        if (!names.empty()) names += ", ";
        names += categories.FieldByName("Categoria")->AsString();
    }
    return names;
}

// --- User fields ------------------------------------------------------------------------------------------

void TFormModuloDatos::ApplyUserFieldNames(TUserFieldControls& form, bool withAccelerator) {
    struct TEntry {
        int Id;
        std::string Name;
    };
    std::vector<TEntry> entries;
    std::array<bool, kUserFields + 1> used{};
    {
        TDataSet& names = Dataset("TblDireccCampos");
        TKeptDataSetState kept(names);
        for (names.First(); !names.Eof() && entries.size() < kUserFields; names.Next()) {
            const TField& id = *names.FieldByName("IdRegistro");
            if (id.IsNull() || !IsUserFieldId(id.AsInteger()) ||
                used[static_cast<std::size_t>(id.AsInteger())])
                continue;
            used[static_cast<std::size_t>(id.AsInteger())] = true;
            entries.push_back({id.AsInteger(), names.FieldByName("NombreCampo")->AsString()});
        }
    }
    for (int id = 1; id <= kUserFields && entries.size() < kUserFields; ++id)
        if (!used[static_cast<std::size_t>(id)]) entries.push_back({id, kUnnamedUserField});

    TDataSet* contacts = DataSet("QryDireccion");
    for (int n = 1; n <= kUserFields; ++n) {
        const TEntry& entry = entries[static_cast<std::size_t>(n - 1)];
        const std::string numbered = entry.Name + " " + std::to_string(n);
        std::string caption;
        if (withAccelerator) {
            caption = EscapeAmpersands(numbered);
            caption.insert(caption.size() - 1, "&");
        } else {
            caption = entry.Name != kUnnamedUserField ? entry.Name : numbered;
        }
        if (form.IsReport()) caption += ":";
        form.SetLabelCaption(n, caption);
        const std::string field = "mCampoUsuario" + std::to_string(entry.Id);
        form.BindMemo(n, field);
        if (contacts != nullptr)
            if (TField* memo = contacts->FindField(field))
                memo->SetDisplayLabel(entry.Name != kUnnamedUserField ? entry.Name : numbered);
    }
}

int TFormModuloDatos::FindFreeUserFieldId(TDataSet& table) {
    return LowestFreeId(table, kUserFields);
}

}  // namespace vesora
