// Every record window is created in French: no design text with a word in
// it is left without its row in the translation table the build ships, read
// as the program reads it.
#include <gtest/gtest.h>

#include "dialogs/visible_texts.h"
#include "engine/components/component_layer.h"
#include "foundation/windows/find_text.h"
#include "foundation/windows/form_editar_config.h"
#include "controls/locate_record.h"
#include "foundation/windows/memo_grid.h"
#include "foundation/windows/memo_viewer.h"
#include "foundation/windows/report_preview.h"
#include "foundation/windows/rich_text_toolbar.h"
#include "tests/support/french_forms.h"
#include "windows_fixture.h"

namespace vesora {
namespace {

// A query that is never opened: the dialog is only created.
class TIdleQuery : public TLocateQuery {
public:
    TDataSet& DataSet() override { return data_; }
    void SetSql(const std::vector<std::string>&) override {}
    void SetFilterText(const std::string&) override {}
    void SetFiltered(bool) override {}

private:
    testing::TMemoryDataSet data_;
};

// The shipped table in use for one test; the other tests keep the texts of
// its source.
class FrenchTexts : public testing::WindowsTest {
protected:
    FrenchTexts() { TranslationTable().Adopt(testing::ShippedTranslationTable()); }
    ~FrenchTexts() override {
        TranslationTable().Adopt(MakeTranslationTable(ReadTranslationSource(VESORA_FRENCH_TEXTS)));
    }

private:
    TComponentLayerScope layer_;
};

TEST_F(FrenchTexts, EveryRecordWindowIsCreatedInFrench) {
    OpenNotes({{"Dupont", "1\rFixe"}});
    struct Form {
        const char* name;
        std::function<std::unique_ptr<tFormBase>()> make;
        std::set<std::string> setByCode;  // French texts the window's own code writes
    };
    const Form forms[] = {
        {"TFormQRepPreview", [] { return std::make_unique<TFormQRepPreview>(); },
         {"AccGrabarPDF.Caption", "AccGrabarPDF.Hint"}},
        {"TFormVerMemo",
         [this] { return std::make_unique<TFormVerMemo>(nullptr, &Source, "Notes", "Nombre"); },
         {"AccBuscar.Caption", "AccRepBuscar.Caption", "AccImprimir.Caption", "AccCerrar.Caption"}},
        {"TFormGridMemo",
         [this] {
             tGridMemo::TOptions options;
             options.Titles = {"Numéro", "Type"};
             options.WidthPercents = {50, 50};
             return std::make_unique<TFormGridMemo>(nullptr, Notes, 2, options);
         },
         {}},
        {"TFormBuscarTexto", [] { return std::make_unique<TFormBuscarTexto>(); }, {}},
        {"TFormEditarConfig", [] { return std::make_unique<TFormEditarConfig>(); }, {}},
        {"TFormLocalizarRegistro",
         [] {
             LocalizarRegistro::TLocateRequest request{"BdDirecc", "IdRegistro", "sNombre", "", "", true};
             return std::make_unique<TFormLocalizarRegistro>(std::make_unique<TIdleQuery>(), request, "Contacts",
                                                             "Nom");
         },
         {"(caption)", "LblInfo.Caption"}},
    };
    for (const Form& f : forms) testing::ExpectCreatedInFrench(f.name, f.make, f.setByCode);

    // The formatting toolbar, its lists and the context menu show the
    // editing pack's own French texts; the frame's own buttons are translated.
    const std::set<std::string> frameTexts = {"BtnEliminar.Hint", "LblNumBytes.Hint"};
    testing::ExpectCreatedInFrench(
        "TFormBotoneraWpTools", [] { return std::make_unique<TFormBotoneraWpTools>(); },
        [&](const std::string& key) { return !frameTexts.count(key); });
}

}  // namespace
}  // namespace vesora
