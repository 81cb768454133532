// The mail merge over datasets; see mail_merge_data.h.
#include "comms/mail_merge_data.h"

#include "foundation/grid_memo.h"
#include "foundation/windows/memo_grid.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/string_list.h"

namespace vesora {

// Feeds the mail merge and the bulk run from datasets or plain lists. The dataset adapters borrow
// their dataset and read the record its cursor stands on, so stepping the recipients also changes
// the contact whose fields are merged. List recipients keep their own vectors and an index
// instead.
std::optional<TWildcardRow> TDataSetWildcards::FindWildcard(const std::string& name) {
    // An empty name, as in "<<>>", or a closed table gives no row: the check then lists the token
    // as missing and the substitution leaves it as typed.
    if (name.empty() || !table_.Active()) return std::nullopt;
    if (!table_.Locate("sComodin", Variant(name), TLocateOptions{loCaseInsensitive})) return std::nullopt;
    TWildcardRow row;
    row.sComodin = table_.FieldByName("sComodin")->AsString();
    row.mValor = table_.FieldByName("mValor")->AsString();
    row.fPredefinido = table_.FieldByName("fPredefinido")->AsBoolean();
    return row;
}

std::string TDataSetContact::FieldText(const std::string& fieldName) const {
    // An unknown field gives empty text, so its token vanishes from the message without an error.
    const TField* field = query_.FindField(fieldName);
    return field ? field->AsString() : std::string();
}

std::string TDataSetContact::MemoRows(const std::string& fieldName, int cellsPerRow) const {
    if (!query_.FindField(fieldName)) return {};
    const GridMemoNoDevExp::TDataSetMemo memo(query_);
    return GridMemoNoDevExp::FormatMemoRows(memo, fieldName, cellsPerRow);
}

std::vector<TMergeField> MergeFieldsOf(const TDataSet& query,
                                       const std::function<void(const TDataSet&, TStrings&)>& listFields) {
    TStringList list;
    listFields(query, list);
    std::vector<TMergeField> fields;
    for (int i = 0; i < list.Count(); ++i) {
        // Items whose object is not a field are skipped, so no wildcard can be bound to them.
        const auto* field = dynamic_cast<const TField*>(list.GetObject(i));
        if (field) fields.push_back({list.Strings(i), field->FieldName()});
    }
    return fields;
}

// contact_ shares the query, so Contact() follows First() and Next() without being rebuilt.
TContactRecipients::TContactRecipients(TDataSet& query, TAddressOf addressOf)
    : query_(query), addressOf_(std::move(addressOf)), contact_(query) {}

int TContactRecipients::Count() { return query_.Active() ? query_.RecordCount() : 0; }

void TContactRecipients::First() { query_.First(); }

void TContactRecipients::Next() { query_.Next(); }

// Past the last record the address reader is not called.
std::string TContactRecipients::Address() { return query_.Eof() ? std::string() : addressOf_(query_); }

// The contact is held by reference and must outlive this object.
TListRecipients::TListRecipients(std::vector<std::string> addresses, std::vector<std::string> names,
                                 const TMailMergeContact& contact)
    : addresses_(std::move(addresses)), names_(std::move(names)), contact_(contact) {}

std::string TListRecipients::Address() { return at_ < addresses_.size() ? addresses_[at_] : std::string(); }

// Names are checked against their own size: with three addresses and two names, the third name is
// empty while UseGivenName() stays true, so a title token becomes empty.
std::string TListRecipients::Name() { return at_ < names_.size() ? names_[at_] : std::string(); }

}  // namespace vesora
