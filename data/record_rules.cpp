// The rules bound to the data module's datasets: the contact's name and
// index letter composed before it is posted, the common stamp that every
// module record, history note, news item and attachment gets on its way to
// the table, and the display texts of multi-value memos (confidential cells
// masked). BindRecordRules hands each dataset its handlers.
#include "data/data_module.h"

#include "data/record_texts.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/date_texts.h"
#include "foundation/util_vdb.h"
#include "foundation/vdb_components.h"
#include "platform/db/dataset.h"
#include "platform/db/typed_fields.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// The TipoBlob value a record's spreadsheet is stored under in TblBlobs; the stamp puts it first
// in its lookup key.
constexpr int kSpreadsheetBlob = 2;

bool CopiesOnAppend(const TDataSet& dataSet) {
    const auto* engine = dynamic_cast<const TVdbDataSet*>(&dataSet);
    return engine != nullptr && engine->CopyOnAppend();
}

// Being non-null is not enough for a blob field: one of zero bytes counts as empty. A field of
// another kind holds data as soon as it is not null.
bool HoldsData(const TField& field) {
    if (field.IsNull()) return false;
    const auto* blob = dynamic_cast<const TBlobField*>(&field);
    return blob == nullptr || blob->BlobSize() > 0;
}

bool Editing(const TDataSet& dataSet) {
    return dataSet.State() == dsEdit || dataSet.State() == dsInsert;
}

// The memos of a contact shown one row per line, by their columns per row.
struct TMemoColumns {
    const char* Field;
    int Columns;
};
constexpr TMemoColumns kContactMemos[] = {{"mTelefonos", 3},     {"meMail", 2},     {"mWeb", 2},
                                          {"mTelefonosPers", 2}, {"meMailPers", 2}, {"mWebPers", 2},
                                          {"mContactos", 6}};
// The first two cells of a row stay readable: mBancos has its last two masked, mPasswords its last
// three.
constexpr TMemoColumns kConfidentialMemos[] = {{"mBancos", 4}, {"mPasswords", 5}};

}  // namespace

// --- Memo texts -----------------------------------------------------------------------------------------

std::string TFormModuloDatos::FormatMemoGridText(const std::string& text, int columns) {
    return RecordTexts::FormatMemoGrid(text, columns);
}

// The display handlers bound below call RecordTexts themselves, so a change made only here does
// not reach them.
std::string TFormModuloDatos::FormatConfidentialText(const std::string& text, int columns) {
    return RecordTexts::FormatConfidential(text, columns);
}

// --- Contacts' names --------------------------------------------------------------------------------------

void TFormModuloDatos::ComposeContactName(TDataSet& dataSet, bool compound, const std::string& firstName,
                                          const std::string& middleName, const std::string& surname,
                                          const std::string& suffix) {
    if (!compound || !Editing(dataSet)) return;
    const TField& order = *dataSet.FieldByName("pOrdenNombre");
    dataSet.FieldByName("Nombre")->SetAsString(RecordTexts::ComposeName(
        order.IsNull() ? 0 : order.AsInteger(), firstName, middleName, surname, suffix));
}

void TFormModuloDatos::ComposeCompoundName(TDataSet& dataSet) {
    if (!Editing(dataSet)) return;
    const bool compound = dataSet.FieldByName("fNombreCompuesto")->AsBoolean();
    if (!compound) return;
    // sApellido1 goes in as the middle name and sApellido2 as the surname. With order 2, the parts
    // A, B, C and no suffix, the result is "C, A B".
    ComposeContactName(dataSet, compound, dataSet.FieldByName("sNombrePropio")->AsString(),
                       dataSet.FieldByName("sApellido1")->AsString(),
                       dataSet.FieldByName("sApellido2")->AsString(),
                       dataSet.FieldByName("sSufijo")->AsString());
}

// The order matters: the name is composed first because the index letter is read back from Nombre,
// and a letter taken earlier would belong to the old name.
void TFormModuloDatos::QryDireccionBeforePost(TDataSet& dataSet) {
    ComposeCompoundName(dataSet);
    // The index letter: the name's first character, a to z raised to upper
    // case. The field holds one byte: a letter written with more (an accented
    // one) leaves it empty rather than cut in two.
    const std::string name = dataSet.FieldByName("Nombre")->AsString();
    std::string letter;
    // The cast is needed where char is signed: the first byte of an accented letter, 0xC3 for
    // example, would be negative there and pass the test. "ana" gives A, "7 b" gives 7, an empty
    // name gives nothing.
    if (!name.empty() && static_cast<unsigned char>(name[0]) < 0x80)
        letter = name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 'a' + 'A') : name[0];
    dataSet.FieldByName("LETRA")->SetAsString(letter);
    StampRecordBeforePost(dataSet);
}

// --- The common stamp -------------------------------------------------------------------------------------

void TFormModuloDatos::StampRecordBeforePost(TDataSet& query) {
    // One handler serves datasets with different fields, so each field is looked for and its step
    // skipped when it is absent. The news and blobs tables have FechaModif but neither of the two
    // flags below.
    if (TField* stamp = query.FindField("FechaModif"))
        stamp->SetAsDateTime(UtilSistema::NowWithoutMilliseconds());

    // The flag becomes true or null, not false, so code reading it has to take null as no object.
    if (TField* flag = query.FindField("fBlobOle")) {
        const TField* ole = query.FindField("BlobOle");
        if (ole != nullptr && HoldsData(*ole))
            flag->SetAsBoolean(true);
        else
            flag->Clear();
    }

    // A dataset that copies on append keeps the flag it brings; for the others it is worked out
    // again from TblBlobs at each post.
    if (TField* sheet = query.FindField("fHojaCalc"); sheet != nullptr && !CopiesOnAppend(query)) {
        // A record not posted yet has no id and so no spreadsheet.
        const TField* id = query.FindField("IdRegistro");
        bool has = false;
        if (id != nullptr && !id->IsNull()) {
            TDataSet& blobs = Dataset("TblBlobs");
            const bool wasOpen = blobs.Active();
            if (!wasOpen) blobs.Open();
            // Closes the table only if this step opened it, and does so in a destructor so that an
            // exception from the lookup does not leave it open.
            struct TCloseAgain {
                TDataSet& Blobs;
                bool Close;
                ~TCloseAgain() {
                    if (Close) Blobs.Close();
                }
            } closeAgain{blobs, !wasOpen};
            const Variant key = VarArrayOf(
                {Variant(kSpreadsheetBlob), Variant(GetModuleIdOfDataSet(&query)), Variant(id->AsInteger())});
            // Lookup gives null when no row matches, and a stored row has its auto-increment Id,
            // so a null result means no spreadsheet.
            has = !blobs.Lookup("TipoBlob;pFuncion;pRegistro", key, "Id").IsNull();
        }
        sheet->SetAsBoolean(has);
    }

    // This only reports a query whose result is not live; nothing is thrown, so the post is not
    // stopped here. A dataset for which SqlOf gives nothing skips the check.
    if (const auto sql = UtilVdb::SqlOf(query); sql && !sql->IsResultLive()) {
        const std::string message = "L'erreur suivante s'est produite :\r\"Canned Query : " + query.Name() +
                                    "\"\r\rContactez l'auteur dès que possible. Merci.";
        host_.WriteErrorLog(message);
        boxes_.ShowMessageBox("", message, Avisos::mkWarning);
    }
}

// --- Binding ---------------------------------------------------------------------------------------------

void TFormModuloDatos::BindRecordRules() {
    // The handler holds a plain pointer to the module, so the datasets must not fire their events
    // once the module is gone.
    auto bind = [this](void (TFormModuloDatos::*rule)(TDataSet&)) {
        return [this, rule](TDataSet* dataSet) { (this->*rule)(*dataSet); };
    };
    // Has its own rule, which ends with the common stamp; adding QryDireccion to the loop below
    // would replace the rule and lose the name and letter.
    Dataset("QryDireccion").BeforePost = bind(&TFormModuloDatos::QryDireccionBeforePost);
    for (const char* name : {"QryDiario", "QryFichas", "TblHistorial", "TblNoticias", "TblBlobs"})
        Dataset(name).BeforePost = bind(&TFormModuloDatos::StampRecordBeforePost);

    const std::pair<const char*, void (TFormModuloDatos::*)(TDataSet&)> calculated[] = {
        {"QryDireccion", &TFormModuloDatos::QryDireccionCalcFields},
        {"QryFichas", &TFormModuloDatos::QryFichasCalcFields},
        {"TblFavoritos", &TFormModuloDatos::TblFavoritosCalcFields},
        {"TblFavGrupos", &TFormModuloDatos::TblFavGruposCalcFields},
        {"TblComodines", &TFormModuloDatos::TblComodinesCalcFields},
        {"TblHistorial", &TFormModuloDatos::TblHistorialCalcFields},
        {"TblNoticias", &TFormModuloDatos::TblNoticiasCalcFields},
        {"TblEventosEdit", &TFormModuloDatos::TblEventosEditCalcFields},
        {"TblWebsSms", &TFormModuloDatos::TblWebsSmsCalcFields},
        {"TblMsgMsg", &TFormModuloDatos::TblMsgMsgCalcFields},
        {"QryCalendarioHoy", &TFormModuloDatos::QryCalendarioHoyCalcFields},
    };
    for (const auto& [name, rule] : calculated) {
        TDataSet& dataSet = Dataset(name);
        dataSet.OnCalcFields = bind(rule);
        WarnAgainAfterOpening(dataSet);
    }

    for (const char* name : {"QryCalendario", "QryCalendarioHoy"})
        Dataset(name).AfterPost = bind(&TFormModuloDatos::QryCalendarioAfterPost);

    // A memo that cannot be read shows nothing; a confidential one never
    // shows its cells in clear.
    TDataSet& contacts = Dataset("QryDireccion");
    // The column count is copied into each handler. The fields must exist by now, because the
    // result of FieldByName is used at once.
    for (const TMemoColumns& memo : kContactMemos)
        contacts.FieldByName(memo.Field)->OnGetText = [columns = memo.Columns](TField* field,
                                                                               std::string& text, bool) {
            try {
                text = RecordTexts::FormatMemoGrid(field->AsString(), columns);
            } catch (const std::exception&) {
                text.clear();
            }
        };
    auto confidential = [](int columns) {
        return [columns](TField* field, std::string& text, bool) {
            try {
                text = RecordTexts::FormatConfidential(field->AsString(), columns);
            } catch (const std::exception&) {
                text.clear();
            }
        };
    };
    for (const TMemoColumns& memo : kConfidentialMemos)
        contacts.FieldByName(memo.Field)->OnGetText = confidential(memo.Columns);
    Dataset("QryFichas").FieldByName("mConfidencial")->OnGetText = confidential(4);
    // The kind and the answered message of a network message show nothing.
    TDataSet& messages = Dataset("TblMsgMsg");
    // Only the display text is emptied; the stored value can still be read from the field.
    for (const char* name : {"Tipo", "pOrigRespuesta"})
        messages.FieldByName(name)->OnGetText = [](TField*, std::string& text, bool) { text.clear(); };
}

}  // namespace vesora
