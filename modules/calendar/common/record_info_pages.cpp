/*
 * Builds the information pages, fills them from a query's current record and supplies their tab
 * marks and event-type icons. Both AddRecordInfoPages overloads share one builder and differ in
 * the callback that places each page. ShowRecordInfo fills the text, picture and embedded-document
 * pages directly, while the spreadsheet goes through TSheetRest: Scrolled at a record change, then
 * Tick from the window's timer until it returns false. Icons come from the image lists of the
 * common form, and where that form or an image is absent a drawn disc or a null icon takes their
 * place.
 */
#include "modules/calendar/common/record_info_pages.h"

#include <functional>

#include <QAction>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "platform/grid/dataset_model.h"
#include "modules/calendar/common/document_page.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "shell/form_comun.h"
#include "shell/record_routines.h"
#include "shell/tab_rows.h"

namespace vesora {
namespace {

// A closed or empty query, a missing key field and a null key all give 0, which TSheetRest takes
// as no record.
std::int32_t CurrentId(TDataSet& query) {
    if (!query.Active() || query.IsEmpty()) return 0;
    const TField* key = query.FindField("IdRegistro");
    return key != nullptr && !key->IsNull() ? key->AsInteger() : 0;
}

// Builds the five pages, handing each to add with its page name and caption.
TRecordInfoPages BuildRecordInfoPages(const std::function<void(QWidget*, const char*, const char*)>& add,
                                      QObject& context, TSpreadsheetBook* book, const TOleServices& oleServices) {
    // The struct holds plain pointers. The widgets belong to their Qt parents once add has placed
    // them, so the pointers are good only while the page control lives.
    TRecordInfoPages built;
    built.DbGridHistorial = new TDBGrid;
    built.DbGridHistorial->setObjectName("DbGridHistorial");
    // StyleHistoryGrid finds the description by position: sFecha is 0, sGrupo 1 and sDescripcion
    // 2. Reordering these columns means changing its constant too.
    built.DbGridHistorial->SetColumns({{.FieldName = "sFecha", .Title = "Date"},
                                       {.FieldName = "sGrupo", .Title = "Groupe"},
                                       {.FieldName = "sDescripcion", .Title = "Description"},
                                       {.FieldName = "FechaModif", .Title = "Modifié le"}});
    built.DbGridHistorial->setSelectionBehavior(QAbstractItemView::SelectRows);
    built.DbGridHistorial->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The context object bounds the life of the connection, and the action is looked up at each
    // double click, so the common form need not exist yet.
    QObject::connect(built.DbGridHistorial, &QAbstractItemView::doubleClicked, &context, [] {
        if (TFormComun* comun = FormComun())
            if (QAction* edit = comun->Action("AccEditarHistorial")) edit->trigger();
    });
    add(built.DbGridHistorial, "tsHistorial", "Historial");

    built.mDocRtf = new QTextEdit;
    built.mDocRtf->setObjectName("mDocRtf");
    built.mDocRtf->setReadOnly(true);
    add(built.mDocRtf, "tsDocRtf", "Documento de texto");

    built.HojaCalcPage = new QWidget;
    built.HojaCalcPage->setObjectName("HojaCalcPage");
    auto* sheetLayout = new QVBoxLayout(built.HojaCalcPage);
    // Adding the book's widget to the layout makes this page its parent, so the widget is deleted
    // with the page unless it is moved out before.
    if (book != nullptr && book->Widget() != nullptr) sheetLayout->addWidget(book->Widget());
    add(built.HojaCalcPage, "tsHojaCalc", "Hoja de cálculo");

    auto* olePage = new QWidget;
    auto* oleLayout = new QVBoxLayout(olePage);
    oleLayout->addWidget(new QLabel(QString::fromUtf8("Document incorporé"), olePage));
    built.LblNumBytesOle = new QLabel(olePage);
    built.LblNumBytesOle->setObjectName("LblNumBytesOle");
    oleLayout->addWidget(built.LblNumBytesOle);
    auto* panelOle = new QWidget(olePage);
    panelOle->setObjectName("PanelOle");
    built.FormIconoOle = new TFormIconoOle(oleServices, panelOle);
    (new QVBoxLayout(panelOle))->addWidget(built.FormIconoOle);
    oleLayout->addWidget(panelOle, 1);
    add(olePage, "tsDocumento", "Documento incrustado");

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
    add(picturePage, "tsImagen", "Imagen");
    return built;
}

}  // namespace

TRecordInfoPages AddRecordInfoPages(QStackedWidget& pages, QObject& context, TSpreadsheetBook* book,
                                    const TOleServices& oleServices) {
    // A stack has no tabs, so page names and captions are dropped and a page is known by its place
    // in the order of adding.
    return BuildRecordInfoPages([&pages](QWidget* page, const char*, const char*) { pages.addWidget(page); },
                                context, book, oleServices);
}

TRecordInfoPages AddRecordInfoPages(QTabWidget& pages, QObject& context, TSpreadsheetBook* book,
                                    const TOleServices& oleServices) {
    // Each control goes inside a wrapper page made by AddInfoTab, and its tab starts hidden.
    return BuildRecordInfoPages(
        [&pages](QWidget* content, const char* name, const char* caption) {
            AddInfoTab(pages, content, name, caption);
        },
        context, book, oleServices);
}

void StyleHistoryGrid(TDBGrid& grid) {
    constexpr int kDescriptionColumn = 2;
    // This reader answers for every cell, so it has to supply alignment and text itself; an empty
    // QVariant leaves a role at its default. It captures the grid by reference and must not be
    // called once the grid is gone.
    grid.DataModel()->SetCellReader([&grid](const TField* field, int column, int role) -> QVariant {
        if (role == Qt::TextAlignmentRole) return int(grid.Column(column).Alignment);
        if (field == nullptr) return {};
        if (role == Qt::DisplayRole) return ui::Q(field->DisplayText());
        // Read at each request and not once at set-up, so a changed option takes effect the next
        // time the cells are painted.
        const TOptionRecord& options = Comun::Options();
        if (column != kDescriptionColumn || !options.chbGridsBold) return {};
        if (role == Qt::ForegroundRole) return ui::ColorValueToQColor(options.edColorTextoResaltado);
        if (role != Qt::FontRole) return {};
        QFont bold = grid.font();
        bold.setBold(true);
        return bold;
    });
    // The capture copies the reader in place before the assignment replaces it, so the titles
    // still come from the earlier reader and only the font of the first one is answered here.
    grid.DataModel()->HeaderReader = [&grid, titles = grid.DataModel()->HeaderReader](int section,
                                                                                      int role) -> QVariant {
        if (role == Qt::FontRole && section == 0) {
            QFont bold = grid.horizontalHeader()->font();
            bold.setBold(true);
            return bold;
        }
        return titles ? titles(section, role) : QVariant();
    };
}

void ShowRecordInfo(const TRecordInfoPages& pages, TDataSet& query) {
    const bool records = query.Active() && !query.IsEmpty();
    // Without a record the field stays null and the page is given an empty text, which removes the
    // previous record's document.
    TField* document = records ? query.FindField("mDocRtf") : nullptr;
    ShowStoredDocument(*pages.mDocRtf, document != nullptr && !document->IsNull() ? document->AsString() : "");
    // The picture and its size are cleared here because ShowRecordImage is called only when there
    // is a record.
    pages.Imagen->clear();
    pages.LblNumBytesImg->clear();
    if (records) Comun::ShowRecordImage(query, *pages.Imagen, pages.LblNumBytesImg, true);
    try {
        pages.FormIconoOle->ShowRecordObject(&query, "BlobOle", pages.LblNumBytesOle);
    } catch (const std::exception&) {  // a document that cannot be read shows no icon
    }
}

void AddInfoTab(QTabWidget& pages, QWidget* content, const char* name, const char* caption) {
    auto* page = new QWidget;
    // The page name goes on the wrapper because the content keeps its own, such as DbGridHistorial
    // inside tsHistorial.
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // In a tab caption Qt reads & as a shortcut mark, so it is removed: "&Notas" becomes "Notas".
    pages.setTabVisible(pages.addTab(page, QString::fromUtf8(caption).remove('&')), false);
}

void FollowChosenInfoTab(QTabWidget& pages, QObject& context, std::function<int()> current,
                         std::function<void(int)> choose) {
    QObject::connect(&pages, &QTabWidget::currentChanged, &context,
                     [&pages, current = std::move(current), choose = std::move(choose)](int page) {
                         // The index is -1 when no tab is left. Comparing with current() stops an
                         // echo: with page 1 current, a click on tab 3 calls choose(3), but code
                         // that moves the tabs to a page already current calls nothing.
                         if (page >= 0 && page != current() && pages.isVisible() && pages.isTabVisible(page))
                             choose(page);
                     });
}

void MarkInfoTabs(QTabWidget& pages, const std::function<bool(int page)>& filled) {
    const QIcon mark = PageMarkIcon();
    // Pages are asked for by tab index, hidden ones included, and an unfilled page gets a null
    // icon so that an earlier mark disappears.
    for (int page = 0; page < pages.count(); ++page) pages.setTabIcon(page, filled(page) ? mark : QIcon());
    if (TTabRows* rows = TTabRows::Of(pages)) rows->Follow();
}

QIcon PageMarkIcon() {
    TFormComun* comun = FormComun();
    if (comun != nullptr && comun->ilPageControl.Count() > 0) return comun->ilPageControl.Icon(0);
    QPixmap disc(16, 16);
    // A new QPixmap has undefined contents, so it is made transparent before the disc is drawn.
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2e, 0x8b, 0x57));
    // The disc runs from 3.5 to 12.5, which leaves 3.5 pixels on each side of the 16.
    painter.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    return QIcon(disc);
}

QIcon EventTypeIcon(const TField* event) {
    TFormComun* comun = FormComun();
    if (comun == nullptr || event == nullptr || event->IsNull()) return {};
    const std::vector<Comun::TEventType>& types = Comun::EventTypes();
    const std::int32_t id = event->AsInteger();
    // The picture is found by the type's position and not by its id: with types 4, 9 and 7, an
    // event of 9 matches at k = 1 and takes Icon(1). If the image list is shorter than that, the
    // result is a null icon.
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
        // A type beyond the end of the image list is still added, only without a picture.
        const QIcon icon = comun != nullptr && image < comun->ilEventos.Count() ? comun->ilEventos.Icon(image) : QIcon();
        combo.addItem(icon, ui::Q(types[k].Name), types[k].IdRegistro);
    }
    // The first item added to an empty combo becomes current by itself, so the choice is cleared
    // at the end.
    combo.setCurrentIndex(-1);
}

// Remembers the record on which the rest begins, for Tick to compare with. The old sheet is
// cleared at once so that it is not shown beside another record.
bool TSheetRest::Scrolled(TSpreadsheetBook& book, TDataSet& query) {
    UtilDevExpress::ClearSpreadsheet(book);
    id_ = CurrentId(query);
    return true;
}

bool TSheetRest::Tick(TSpreadsheetBook& book, TDataSet& query, TDataSet* blobs, int module) {
    try {
        const std::int32_t id = CurrentId(query);
        // If Scrolled saw record 5 and the query is now on 8, this tick only stores 8 and asks for
        // another interval; the next tick loads the sheet if 8 is still current.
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
    // Reached after a load, a clear or a swallowed error alike, so a sheet that fails to load is
    // not tried again by the timer.
    return false;
}

}  // namespace vesora
