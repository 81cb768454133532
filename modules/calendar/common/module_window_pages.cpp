// The attachment pages, the resting spreadsheet, the event types and the
// chained query handlers of the calendar module windows.
#include "modules/calendar/common/module_window_pages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "data/data_module.h"
#include "foundation/options/comun.h"
#include "modules/calendar/common/record_info_pages.h"
#include "modules/calendar/common/stored_document.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "shell/form_comun.h"
#include "shell/record_routines.h"

namespace vesora {

// The order of the addWidget calls fixes the page indexes: in an empty stack the history is 0, the
// document 1, the spreadsheet 2, the embedded document 3 and the picture 4. The stack takes
// ownership of the pages, so the returned pointers are valid only as long as it keeps them.
TAttachmentPages AddAttachmentPages(QStackedWidget& pages, const TOleServices& ole, TSpreadsheetBook* book) {
    TAttachmentPages made;
    made.DbGridHistorial = new TDBGrid;
    made.DbGridHistorial->setObjectName("DbGridHistorial");
    made.DbGridHistorial->SetColumns({{.FieldName = "sFecha", .Title = "Date"},
                                      {.FieldName = "sGrupo", .Title = "Groupe"},
                                      {.FieldName = "sDescripcion", .Title = "Description"},
                                      {.FieldName = "FechaModif", .Title = "Modifié le"}});
    made.DbGridHistorial->setSelectionBehavior(QAbstractItemView::SelectRows);
    made.DbGridHistorial->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The common form and its action are looked up at each double click, so the grid may be built
    // before that form exists, and a click without it does nothing.
    QObject::connect(made.DbGridHistorial, &QAbstractItemView::doubleClicked, made.DbGridHistorial, [] {
        if (TFormComun* comun = FormComun())
            if (QAction* edit = comun->Action("AccEditarHistorial")) edit->trigger();
    });
    pages.addWidget(made.DbGridHistorial);

    made.mDocRtf = new QTextEdit;
    made.mDocRtf->setObjectName("mDocRtf");
    made.mDocRtf->setReadOnly(true);
    pages.addWidget(made.mDocRtf);

    made.HojaCalcPage = new QWidget;
    made.HojaCalcPage->setObjectName("HojaCalcPage");
    auto* sheetLayout = new QVBoxLayout(made.HojaCalcPage);
    // The layout makes the book's widget a child of HojaCalcPage.
    if (book != nullptr && book->Widget() != nullptr) sheetLayout->addWidget(book->Widget());
    pages.addWidget(made.HojaCalcPage);

    auto* olePage = new QWidget;
    auto* oleLayout = new QVBoxLayout(olePage);
    made.LblNumBytesOle = new QLabel(olePage);
    made.LblNumBytesOle->setObjectName("LblNumBytesOle");
    oleLayout->addWidget(made.LblNumBytesOle);
    auto* panelOle = new QWidget(olePage);
    panelOle->setObjectName("PanelOle");
    made.FormIconoOle = new TFormIconoOle(ole, panelOle);
    (new QVBoxLayout(panelOle))->addWidget(made.FormIconoOle);
    // The stretch of 1 gives the spare height to the panel and leaves the byte count at its
    // natural height.
    oleLayout->addWidget(panelOle, 1);
    pages.addWidget(olePage);

    auto* picturePage = new QWidget;
    auto* pictureLayout = new QVBoxLayout(picturePage);
    made.LblNumBytesImg = new QLabel(picturePage);
    made.LblNumBytesImg->setObjectName("LblNumBytesImg");
    pictureLayout->addWidget(made.LblNumBytesImg);
    auto* scroll = new QScrollArea(picturePage);
    made.Imagen = new QLabel;
    made.Imagen->setObjectName("Imagen");
    scroll->setWidget(made.Imagen);
    // The label fills the viewport when the picture is smaller, and the area scrolls when it is
    // larger.
    scroll->setWidgetResizable(true);
    pictureLayout->addWidget(scroll, 1);
    pages.addWidget(picturePage);
    return made;
}

// Puts the pages built by AddRecordInfoPages into the same structure, so that ShowAttachments
// serves stacked and tabbed windows alike.
TAttachmentPages AddAttachmentPages(QTabWidget& pages, const TOleServices& ole, TSpreadsheetBook* book) {
    const TRecordInfoPages built = AddRecordInfoPages(pages, pages, book, ole);
    return {.DbGridHistorial = built.DbGridHistorial,
            .mDocRtf = built.mDocRtf,
            .HojaCalcPage = built.HojaCalcPage,
            .LblNumBytesOle = built.LblNumBytesOle,
            .FormIconoOle = built.FormIconoOle,
            .Imagen = built.Imagen,
            .LblNumBytesImg = built.LblNumBytesImg};
}

void ShowAttachments(const TAttachmentPages& pages, TDataSet& dataSet, bool records) {
    TField* document = dataSet.FindField("mDocRtf");
    // A missing field, a null one or no records all give an empty text, which replaces the
    // document of the record shown before.
    ShowStoredDocument(*pages.mDocRtf, records && document != nullptr && !document->IsNull() ? document->AsString()
                                                                                             : std::string());
    // Cleared first because the picture is loaded only with records; otherwise the last record's
    // picture and size would stay on the page.
    pages.Imagen->clear();
    pages.LblNumBytesImg->clear();
    if (records) Comun::ShowRecordImage(dataSet, *pages.Imagen, pages.LblNumBytesImg, true);
    try {
        // This step comes last, so a failure here leaves the document and the picture already in
        // place, and the exception does not reach the caller.
        pages.FormIconoOle->ShowRecordObject(&dataSet, "BlobOle", pages.LblNumBytesOle);
    } catch (const std::exception&) {  // a document that cannot be read shows no icon
    }
}

namespace {
constexpr int kRestInterval = 250;

// Zero stands for no record: the dataset is closed or empty, or the key is missing or null. Tick
// relies on this to empty the sheet instead of loading one.
std::int32_t CurrentId(TDataSet& dataSet) {
    const TField* key = dataSet.Active() && !dataSet.IsEmpty() ? dataSet.FindField("IdRegistro") : nullptr;
    return key != nullptr && !key->IsNull() ? key->AsInteger() : 0;
}
}  // namespace

// The timer is only prepared here; Moved starts it. The module and the dataset are held by
// reference and must outlive this object.
TRestingSheet::TRestingSheet(TFormModuloDatos& module, int moduleId, TDataSet& dataSet, std::function<bool()> ready)
    : module_(module), moduleId_(moduleId), dataSet_(dataSet), ready_(std::move(ready)) {
    timer_ = ui::CurrentClock().CreateTimer();
    timer_->SetInterval(kRestInterval);
    timer_->OnTimer = [this] { Tick(); };
}

TRestingSheet::~TRestingSheet() = default;

// The book is remembered even when the wait is not started, so a null book passed here also keeps
// a late Tick from using the former one.
void TRestingSheet::Moved(TSpreadsheetBook* book, bool pageShown) {
    book_ = book;
    if (book != nullptr && pageShown && dataSet_.State() == dsBrowse) {
        // Emptied at once, so that the former record's sheet is not seen beside the new record
        // during the wait.
        UtilDevExpress::ClearSpreadsheet(*book);
        id_ = CurrentId(dataSet_);
        timer_->Start();
    } else {
        timer_->Stop();
    }
}

void TRestingSheet::Tick() {
    // Stopping first makes each wait run once; only the branch for a changed record starts
    // another.
    timer_->Stop();
    try {
        // When a condition fails the load is dropped, not put off: nothing more happens until
        // Moved is called again.
        if (book_ == nullptr || dataSet_.State() != dsBrowse || dataSet_.ControlsDisabled() || !ready_()) return;
        const std::int32_t id = CurrentId(dataSet_);
        // Catches a record change that came without a call to Moved. If the wait began on record 7
        // and the dataset now stands on 9, 9 is noted and a new wait starts; if it is still 9 at
        // the next tick, its sheet is loaded.
        if (id != id_) {  // still scrolling
            id_ = id;
            timer_->Start();
            return;
        }
        if (id == 0)
            UtilDevExpress::ClearSpreadsheet(*book_);
        else
            UtilDevExpress::LoadSpreadsheetFromBlobs(*book_, module_.DataSet("TblBlobs"), moduleId_, id, "");
    } catch (...) {  // the page stays empty
    }
}

int RefillEventTypeCombo(QComboBox& combo) {
    // The type is remembered by its identifier, since its position may change when the list is
    // filled again. Zero means that none was chosen.
    const int chosen = combo.currentIndex() >= 0 ? combo.currentData().toInt() : 0;
    FillEventTypeCombo(combo);
    // A type that is gone from the list is not found, and findData then gives -1, which leaves
    // nothing chosen. For example, type 12 moving from index 3 to 5 returns 5, and once removed it
    // returns -1.
    combo.setCurrentIndex(chosen != 0 ? combo.findData(chosen) : -1);
    return combo.currentIndex();
}

void PaintFilterCombo(QComboBox& combo, bool filtering) {
    QPalette palette = combo.palette();
    // The usual colour comes from the application's palette, because the combo's own may still
    // hold the information colour from an earlier call.
    const QColor base = filtering ? ui::ColorValueToQColor(Comun::Options().edColorControlesInfo)
                                  : QApplication::palette(&combo).color(QPalette::Base);
    // Styles differ in whether they paint a combo with Button or Base, so both roles get the
    // colour.
    palette.setColor(QPalette::Button, base);
    palette.setColor(QPalette::Base, base);
    combo.setPalette(palette);
}

QVariant EventTypePicture(std::int32_t id) {
    TFormComun* comun = FormComun();
    if (comun == nullptr) return {};
    const std::vector<Comun::TEventType>& types = Comun::EventTypes();
    // The picture is found by the type's position, not its identifier, so the list and ilEventos
    // must keep the same order. If type 12 is third, it takes icon 2; with only two pictures in
    // the list, it gets none.
    for (std::size_t k = 0; k < types.size(); ++k)
        if (types[k].IdRegistro == id)
            return static_cast<int>(k) < comun->ilEventos.Count() ? QVariant(comun->ilEventos.Icon(static_cast<int>(k)))
                                                                 : QVariant();
    return {};
}

TChainedQueryHandlers::TChainedQueryHandlers(TDataSet& query, std::function<void()> afterOpen,
                                             std::function<void()> afterPost, std::function<void()> afterScroll)
    : query_(query), saved_{query.AfterOpen, query.AfterPost, query.AfterDelete, query.AfterScroll} {
    // Both handlers are captured by value, so replacing the query's handler afterwards does not
    // affect the chain. The window's handler is called without a test and must not be empty.
    auto chain = [](TDataSetNotifyEvent own, std::function<void()> mine) {
        return [own, mine](TDataSet* dataSet) {
            if (own) own(dataSet);
            mine();
        };
    };
    query_.AfterOpen = chain(saved_[0], std::move(afterOpen));
    // Copied here and moved only in the next line, because the same handler serves posting and
    // deleting.
    query_.AfterPost = chain(saved_[1], afterPost);
    query_.AfterDelete = chain(saved_[2], std::move(afterPost));
    query_.AfterScroll = chain(saved_[3], std::move(afterScroll));
}

// Puts back what the constructor found, overwriting handlers set since. The query must still
// exist, and several chains on one query must be undone in reverse order.
TChainedQueryHandlers::~TChainedQueryHandlers() {
    query_.AfterOpen = saved_[0];
    query_.AfterPost = saved_[1];
    query_.AfterDelete = saved_[2];
    query_.AfterScroll = saved_[3];
}

}  // namespace vesora
