#include "modules/calendar/common/record_info_pages.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "foundation/options/comun.h"
#include "modules/calendar/common/document_page.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "shell/form_comun.h"
#include "shell/record_routines.h"

namespace vesora {
namespace {

std::int32_t CurrentId(TDataSet& query) {
    if (!query.Active() || query.IsEmpty()) return 0;
    const TField* key = query.FindField("IdRegistro");
    return key != nullptr && !key->IsNull() ? key->AsInteger() : 0;
}

}  // namespace

TRecordInfoPages AddRecordInfoPages(QStackedWidget& pages, QObject& context, TSpreadsheetBook* book,
                                    const TOleServices& oleServices) {
    TRecordInfoPages built;
    built.DbGridHistorial = new TDBGrid;
    built.DbGridHistorial->setObjectName("DbGridHistorial");
    built.DbGridHistorial->SetColumns({{.FieldName = "sFecha", .Title = "Date"},
                                       {.FieldName = "sGrupo", .Title = "Groupe"},
                                       {.FieldName = "sDescripcion", .Title = "Description"},
                                       {.FieldName = "FechaModif", .Title = "Modifié le"}});
    built.DbGridHistorial->setSelectionBehavior(QAbstractItemView::SelectRows);
    built.DbGridHistorial->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QObject::connect(built.DbGridHistorial, &QAbstractItemView::doubleClicked, &context, [] {
        if (TFormComun* comun = FormComun())
            if (QAction* edit = comun->Action("AccEditarHistorial")) edit->trigger();
    });
    pages.addWidget(built.DbGridHistorial);

    built.mDocRtf = new QTextEdit;
    built.mDocRtf->setObjectName("mDocRtf");
    built.mDocRtf->setReadOnly(true);
    pages.addWidget(built.mDocRtf);

    built.HojaCalcPage = new QWidget;
    built.HojaCalcPage->setObjectName("HojaCalcPage");
    auto* sheetLayout = new QVBoxLayout(built.HojaCalcPage);
    if (book != nullptr && book->Widget() != nullptr) sheetLayout->addWidget(book->Widget());
    pages.addWidget(built.HojaCalcPage);

    auto* olePage = new QWidget;
    auto* oleLayout = new QVBoxLayout(olePage);
    oleLayout->addWidget(new QLabel(QStringLiteral("Documento incrustado"), olePage));
    built.LblNumBytesOle = new QLabel(olePage);
    built.LblNumBytesOle->setObjectName("LblNumBytesOle");
    oleLayout->addWidget(built.LblNumBytesOle);
    auto* panelOle = new QWidget(olePage);
    panelOle->setObjectName("PanelOle");
    built.FormIconoOle = new TFormIconoOle(oleServices, panelOle);
    (new QVBoxLayout(panelOle))->addWidget(built.FormIconoOle);
    oleLayout->addWidget(panelOle, 1);
    pages.addWidget(olePage);

    auto* picturePage = new QWidget;
    auto* pictureLayout = new QVBoxLayout(picturePage);
    built.LblNumBytesImg = new QLabel(picturePage);
    built.LblNumBytesImg->setObjectName("LblNumBytesImg");
    pictureLayout->addWidget(built.LblNumBytesImg);
    auto* scroll = new QScrollArea(picturePage);
    built.Imagen = new QLabel;
    built.Imagen->setObjectName("Imagen");
    scroll->setWidget(built.Imagen);
    scroll->setWidgetResizable(true);
    pictureLayout->addWidget(scroll, 1);
    pages.addWidget(picturePage);
    return built;
}

void ShowRecordInfo(const TRecordInfoPages& pages, TDataSet& query) {
    const bool records = query.Active() && !query.IsEmpty();
    TField* document = records ? query.FindField("mDocRtf") : nullptr;
    ShowStoredDocument(*pages.mDocRtf, document != nullptr && !document->IsNull() ? document->AsString() : "");
    pages.Imagen->clear();
    pages.LblNumBytesImg->clear();
    if (records) Comun::ShowRecordImage(query, *pages.Imagen, pages.LblNumBytesImg, true);
    try {
        pages.FormIconoOle->ShowRecordObject(&query, "BlobOle", pages.LblNumBytesOle);
    } catch (const std::exception&) {  // a document that cannot be read shows no icon
    }
}

QIcon EventTypeIcon(const TField* event) {
    TFormComun* comun = FormComun();
    if (comun == nullptr || event == nullptr || event->IsNull()) return {};
    const std::vector<Comun::TEventType>& types = Comun::EventTypes();
    const std::int32_t id = event->AsInteger();
    for (std::size_t k = 0; k < types.size(); ++k)
        if (types[k].IdRegistro == id)
            return static_cast<int>(k) < comun->ilEventos.Count() ? comun->ilEventos.Icon(static_cast<int>(k)) : QIcon();
    return {};
}

void FillEventTypeCombo(QComboBox& combo) {
    combo.clear();
    TFormComun* comun = FormComun();
    const std::vector<Comun::TEventType>& types = Comun::EventTypes();
    for (std::size_t k = 0; k < types.size(); ++k) {
        const int image = static_cast<int>(k);
        const QIcon icon = comun != nullptr && image < comun->ilEventos.Count() ? comun->ilEventos.Icon(image) : QIcon();
        combo.addItem(icon, ui::Q(types[k].Name), types[k].IdRegistro);
    }
    combo.setCurrentIndex(-1);
}

bool TSheetRest::Scrolled(TSpreadsheetBook& book, TDataSet& query) {
    UtilDevExpress::ClearSpreadsheet(book);
    id_ = CurrentId(query);
    return true;
}

bool TSheetRest::Tick(TSpreadsheetBook& book, TDataSet& query, TDataSet* blobs, int module) {
    try {
        const std::int32_t id = CurrentId(query);
        if (id != id_) {
            id_ = id;
            return true;
        }
        if (id == 0)
            UtilDevExpress::ClearSpreadsheet(book);
        else
            UtilDevExpress::LoadSpreadsheetFromBlobs(book, blobs, module, id, "");
    } catch (...) {  // the page stays empty
    }
    return false;
}

}  // namespace vesora
