// The image viewer window.
#include "modules/notes/form_ver_imagenes.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/components/query_component.h"
#include "controls/message_box.h"
#include "foundation/error_log.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/util_vdb.h"
#include "modules/notes/file_choice.h"
#include "modules/notes/image_print.h"
#include "modules/notes/picture_storage.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/exception_handler.h"
#include "platform/os/streams.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::notes {

using ui::Q;
using ui::S;

namespace {

// Shows the picture field of a dataset row by row, with fitting, zooming, panning, loading,
// saving, deleting and printing. VerImagenesBd opens one modal viewer at a time and puts the
// dataset's AfterScroll handler back afterwards. Meanwhile the viewer's own handler calls
// ShowRecord on each move, which decodes the field, drops the zoom and refreshes actions and
// status. Fitting, zooming and panning all end in PnlImagen->Placed, the rectangle the panel
// paints the picture into. Changes go through StoreField, which posts the dataset and then calls
// WritePictureThrough for results that are not live.
constexpr int kHelpContext = 47011;
// Set by VerImagenesBd and cleared by its TRestore, also when an exception ends the viewer.
bool gViewerOpen = false;

// Halves round away from zero: 66.5 gives 67.
int64_t Round(double v) { return int64_t(std::llround(v)); }

// A null pointer clears the field, while an empty vector still writes a blob of no bytes. The
// dataset must already be in edit state, and the caller posts. The stream is destroyed on return,
// so it is finished before that Post.
void SetBlob(TDataSet& dataSet, TField* field, const std::vector<uint8_t>* bytes) {
    if (!bytes) {
        field->Clear();
        return;
    }
    std::unique_ptr<TStream> stream = dataSet.CreateBlobStream(field, bmWrite);
    if (!stream) throw std::runtime_error("no stream");
    stream->WriteBuffer(bytes->data(), int64_t(bytes->size()));
}

}  // namespace

TPicturePanel::TPicturePanel(QWidget* parent) : QWidget(parent) {
    setObjectName("PnlImagen");
    setAutoFillBackground(true);
    QPalette p = palette();
    // Black fills whatever part of the panel the placed picture leaves uncovered.
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

void TPicturePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (Picture.isNull()) {
        // An empty black pane reads as a broken one: the window's own
        // colour, and what the viewer can do here.
        const QPalette& plain = parentWidget() != nullptr ? parentWidget()->palette() : QApplication::palette();
        painter.fillRect(rect(), plain.color(QPalette::Window));
        painter.setPen(plain.color(QPalette::WindowText));
        painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, EmptyText);
        return;
    }
    // Without an area there is nothing to draw, and the scale below would be zero or negative.
    if (Placed.Width <= 0 || Placed.Height <= 0) return;
    // Scaled while painting: only the visible part of the picture is ever drawn.
    painter.translate(double(Placed.Left), double(Placed.Top));
    // The picture is drawn at its own size under this scale: 4000 x 3000 placed in 800 x 600 gives
    // 0.2 on both axes. Stretching simply gives the two axes different factors.
    painter.scale(double(Placed.Width) / Picture.width(), double(Placed.Height) / Picture.height());
    painter.drawImage(0, 0, Picture);
}

// The panel knows nothing of fit modes or zoom, so the window recomputes Placed through this
// callback.
void TPicturePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (OnResized) OnResized();
}

// Works only on a TVdbQuery whose result is not live; for other datasets it returns at once and
// the caller's own Post is the only write. The dataset must stand on the row being changed,
// because its IdRegistro selects the row in the base table. Throws if that key field or row cannot
// be found.
void WritePictureThrough(TDataSet& dataSet, const std::string& imageField, const std::vector<uint8_t>* bytes) {
    auto* query = dynamic_cast<TVdbQuery*>(&dataSet);
    if (!query || query->IsResultLive()) return;
    TField* key = dataSet.FindField("IdRegistro");
    if (!key) throw std::runtime_error("IdRegistro");
    // A live query over the base table on the same session and database.
    TVdbQuery live(nullptr);
    live.SetSessionName(query->SessionName());
    live.SetDatabaseName(query->DatabaseName());
    live.SetRequestLive(true);
    live.SetSQL("select * from " + UtilVdb::GetSqlTableName(dataSet));
    live.Open();
    if (!live.Locate("IdRegistro", key->Value(), {})) throw std::runtime_error("IdRegistro");
    live.Edit();
    // A failed write cancels the edit before the query goes out of scope, and the exception goes
    // on to StoreField.
    try {
        SetBlob(live, live.FieldByName(imageField), bytes);
        live.Post();
    } catch (...) {
        live.Cancel();
        throw;
    }
}

TFormVerImagenes::TFormVerImagenes(TImageViewerArgs args, QWidget* owner) : tFormBase(owner), args_(std::move(args)) {
    setObjectName("FormVerImagenes");
    HelpContext = kHelpContext;
    fIgnorarIdioma = true;
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    // Adding each action to the window as well as the toolbar keeps its shortcut working in full
    // screen, where the toolbar is hidden.
    auto make = [this](const char* name, const char* caption, QKeySequence key = {}) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(name);
        a->setToolTip(a->text());
        if (!key.isEmpty()) a->setShortcut(key);
        addAction(a);
        return a;
    };
    NavFirst = make("NavFirst", "Premier enregistrement");
    NavPrior = make("NavPrior", "Enregistrement précédent");
    NavNext = make("NavNext", "Enregistrement suivant");
    NavLast = make("NavLast", "Dernier enregistrement");
    AccImgAnterior = make("AccImgAnterior", "Image précédente", Qt::Key_PageUp);
    AccImgSiguiente = make("AccImgSiguiente", "Image suivante", Qt::Key_PageDown);
    AccTamanoReal = make("AccTamanoReal", "Voir l'image à sa taille réelle");
    AccAjustarStretch = make("AccAjustarStretch", "Ajuster l'image à la fenêtre");
    AccAjustarAspectRatio = make("AccAjustarAspectRatio", "Ajuster en gardant les proportions");
    AccPantallaCompleta = make("AccPantallaCompleta", "Plein écran");
    AccAumentarZoom = make("AccAumentarZoom", "Augmenter le zoom");
    AccReducirZoom = make("AccReducirZoom", "Réduire le zoom");
    AccEliminarZoom = make("AccEliminarZoom", "Supprimer le zoom");
    AccCargarImagen = make("AccCargarImagen", "Charger une image du disque", Qt::Key_Insert);
    AccCargarImagen->setToolTip(QStringLiteral("Charger une image du disque dans l'enregistrement actuel"));
    AccSalvarImagen = make("AccSalvarImagen", "Enregistrer l'image sur le disque");
    AccBorrarImagen = make("AccBorrarImagen", "Supprimer l'image", Qt::Key_Delete);
    AccImprimir = make("AccImprimir", "Imprimer", QKeySequence(Qt::CTRL | Qt::Key_P));
    AccSalir = make("AccSalir", "Fermer la fenêtre", Qt::Key_Escape);
    // Clicking flips the check mark by itself; SetFitMode and SetFullScreen then set it
    // explicitly, so choosing the current fit mode again leaves it checked.
    for (QAction* a : {AccTamanoReal, AccAjustarStretch, AccAjustarAspectRatio, AccPantallaCompleta})
        a->setCheckable(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBarVerImagenes = new QToolBar(this);
    ToolBarVerImagenes->setObjectName("ToolBarVerImagenes");
    for (QAction* a : {NavFirst, NavPrior, NavNext, NavLast}) ToolBarVerImagenes->addAction(a);
    ToolBarVerImagenes->addSeparator();
    for (QAction* a : {AccImgAnterior, AccImgSiguiente, AccTamanoReal, AccAjustarStretch, AccAjustarAspectRatio,
                       AccPantallaCompleta, AccAumentarZoom, AccReducirZoom, AccEliminarZoom, AccCargarImagen,
                       AccSalvarImagen, AccBorrarImagen, AccImprimir, AccSalir})
        ToolBarVerImagenes->addAction(a);
    layout->addWidget(ToolBarVerImagenes);
    UtilSistema::AttachToolbarGradient(ToolBarVerImagenes, false);
    PnlImagen = new TPicturePanel(this);
    // Mouse events over the panel reach eventFilter this way, which turns them into dragging.
    PnlImagen->installEventFilter(this);
    PnlImagen->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Copies the window's actions into the panel's context menu, so it has to come after the last
    // make call.
    for (QAction* a : actions()) PnlImagen->addAction(a);
    layout->addWidget(PnlImagen, 1);
    PnlBarraEstado = new QWidget(this);
    PnlBarraEstado->setObjectName("PnlBarraEstado");
    auto* status = new QHBoxLayout(PnlBarraEstado);
    status->setContentsMargins(4, 2, 4, 2);
    PnlTamano = new QLabel(PnlBarraEstado), PnlFormato = new QLabel(PnlBarraEstado), PnlZoom = new QLabel(PnlBarraEstado);
    PnlTamano->setObjectName("PnlTamano"), PnlFormato->setObjectName("PnlFormato"), PnlZoom->setObjectName("PnlZoom");
    status->addWidget(PnlTamano), status->addWidget(PnlFormato, 1), status->addWidget(PnlZoom);
    layout->addWidget(PnlBarraEstado);

    // The dataset is looked up at each click, not captured. Nothing is redrawn here: the move
    // fires AfterScroll, and that shows the new record.
    auto move = [this](void (TDataSet::*step)()) {
        if (TDataSet* ds = DataSet()) (ds->*step)();
    };
    connect(NavFirst, &QAction::triggered, this, [move] { move(&TDataSet::First); });
    connect(NavPrior, &QAction::triggered, this, [move] { move(&TDataSet::Prior); });
    connect(NavNext, &QAction::triggered, this, [move] { move(&TDataSet::Next); });
    connect(NavLast, &QAction::triggered, this, [move] { move(&TDataSet::Last); });
    connect(AccImgAnterior, &QAction::triggered, this, [this] { Browse(false); });
    connect(AccImgSiguiente, &QAction::triggered, this, [this] { Browse(true); });
    connect(AccTamanoReal, &QAction::triggered, this, [this] { SetFitMode(TFitMode::RealSize); });
    connect(AccAjustarStretch, &QAction::triggered, this, [this] { SetFitMode(TFitMode::Stretched); });
    connect(AccAjustarAspectRatio, &QAction::triggered, this, [this] { SetFitMode(TFitMode::Proportional); });
    connect(AccPantallaCompleta, &QAction::triggered, this, [this] { SetFullScreen(!fullScreen_); });
    connect(AccAumentarZoom, &QAction::triggered, this, [this] { ZoomIn(); });
    connect(AccReducirZoom, &QAction::triggered, this, [this] { ZoomOut(); });
    connect(AccEliminarZoom, &QAction::triggered, this, [this] { RemoveZoom(); });
    connect(AccCargarImagen, &QAction::triggered, this, [this] { LoadPicture(); });
    connect(AccSalvarImagen, &QAction::triggered, this, [this] { SavePicture(); });
    connect(AccBorrarImagen, &QAction::triggered, this, [this] { DeletePicture(); });
    // Header and footer are asked for when printing, so they can match the record shown. A missing
    // callback gives an empty text.
    connect(AccImprimir, &QAction::triggered, this, [this] {
        if (FieldNull() || !OnPrint) return;
        OnPrint(DecodePicture(FieldBytes()), FilledCaption(), args_.HeaderText ? args_.HeaderText() : "",
                args_.FooterText ? args_.FooterText() : "");
    });
    connect(AccSalir, &QAction::triggered, this, [this] { done(QDialog::Rejected); });

    OnPrint = ImprimirImagen;
    // At ZoomIndex 0 the fit mode decides the rectangle. Otherwise ZoomedRect works it out from
    // sizes and index alone, so a resize discards the panned position.
    PnlImagen->OnResized = [this] {
        if (ZoomIndex == 0) ApplyFit();
        else {
            PnlImagen->Placed = ZoomedRect(PnlImagen->Picture.width(), PnlImagen->Picture.height(), ZoomIndex,
                                           PnlImagen->width(), PnlImagen->height());
            PnlImagen->update();
        }
    };
    // The AfterScroll handler captures this window, so it is detached before a later move of the
    // dataset could call into it.
    OnClose = [this](TCloseAction&) {
        StoreSettings();
        if (TDataSet* ds = DataSet()) ds->AfterScroll = nullptr;
    };
}

TFormVerImagenes::~TFormVerImagenes() = default;

// Can be null when there is no source or the source has no dataset; callers test it or rely on an
// enabled action.
TDataSet* TFormVerImagenes::DataSet() const { return args_.Source ? args_.Source->DataSet() : nullptr; }

// Also true without a dataset, field or row. A false result therefore tells callers that all three
// exist and the field holds something. The field test comes first so that a null dataset is never
// dereferenced.
bool TFormVerImagenes::FieldNull() const {
    TDataSet* ds = DataSet();
    TField* field = ds ? ds->FindField(args_.ImageField) : nullptr;
    return !field || ds->IsEmpty() || field->IsNull();
}

// The blob travels through a std::string, which carries its length, so zero bytes inside the
// picture survive.
std::vector<uint8_t> TFormVerImagenes::FieldBytes() const {
    if (FieldNull()) return {};
    const std::string bytes = DataSet()->FieldByName(args_.ImageField)->AsString();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Only the first %s is replaced: "Fiche : %s" with "Plan 3" gives "Fiche : Plan 3". Plain text
// replacement is used, so other percent signs in the format or the value stay as they are.
std::string TFormVerImagenes::FilledCaption() const {
    std::string text = args_.CaptionFormat;
    TDataSet* ds = DataSet();
    TField* description = ds ? ds->FindField(args_.DescriptionField) : nullptr;
    const std::string value = description && !ds->IsEmpty() ? description->AsString() : "";
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

void TFormVerImagenes::showEvent(QShowEvent* event) {
    fSinPosicion = true;
    tFormBase::showEvent(event);
    // SetFullScreen calls show() again after changing window flags, which brings another show
    // event. The set-up below must not run twice, or it would undo the user's fit mode and
    // placement.
    if (shownOnce_) return;
    shownOnce_ = true;
    if (TDataSet* ds = DataSet()) ds->AfterScroll = [this](TDataSet*) { ShowRecord(); };

    const TOptionRecord& options = Comun::Options();
    const TImageViewerBlock& stored = options.ImageViewer;
    // Stored bounds count only if they were ever written and have a real size; otherwise the
    // window is placed on the monitor afresh.
    if (options.chbPosicionVentanas && stored.Valid && stored.Width > 0 && stored.Height > 0) {
        setGeometry(stored.Left, stored.Top, stored.Width, stored.Height);
        if (stored.State == 2) setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        UtilSistema::PlaceFormOnMonitor(this, 80);
    }
    if (options.chbParamVentanas && stored.Valid) {
        // Stored values 0 to 2 map to the fit modes; a larger one would be no valid mode and falls
        // back to real size.
        SetFitMode(stored.SizeMode <= 2 ? TFitMode(int(stored.SizeMode)) : TFitMode::RealSize);
        if (stored.FullScreen) {
            // Queued so that it runs after this show event has finished, since SetFullScreen
            // changes window flags and shows the window again. The stored bounds are set first
            // because SetFullScreen remembers the current geometry as the place to return to.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const TImageViewerBlock& block = Comun::Options().ImageViewer;
                    setGeometry(block.Left, block.Top, block.Width, block.Height);
                    SetFullScreen(true);
                },
                Qt::QueuedConnection);
        }
    } else {
        SetFitMode(TFitMode::RealSize);
    }
    // SetFitMode above worked without a picture; this decodes the current record and fits it in
    // the chosen mode.
    ShowRecord();
}

// The picture must be in place before ApplyFit, which uses its size, and ZoomIndex must be reset
// before UpdateStatus, which prints the percentage. A null field leads to an empty picture pane
// with its message.
void TFormVerImagenes::ShowRecord() {
    PnlImagen->Picture = DecodePicture(FieldBytes());
    ZoomIndex = 0;
    ApplyFit();
    setWindowTitle(Q("Visionneuse d'images : " + FilledCaption()));
    UpdateStates();
    UpdateStatus();
}

// Real size borrows entry 9 of the zoom steps, yet ZoomIndex stays 0. The status bar therefore
// shows no percentage, and the arrow keys and dragging do nothing until the user zooms.
void TFormVerImagenes::ApplyFit() {
    const QImage& p = PnlImagen->Picture;
    const int64_t cw = PnlImagen->width(), ch = PnlImagen->height();
    switch (FitMode) {
    case TFitMode::RealSize: PnlImagen->Placed = ZoomedRect(p.width(), p.height(), 9, cw, ch); break;
    case TFitMode::Stretched: PnlImagen->Placed = {0, 0, cw, ch}; break;
    case TFitMode::Proportional: PnlImagen->Placed = ProportionalFit(p.width(), p.height(), cw, ch); break;
    }
    PnlImagen->update();
}

// Choosing a fit mode ends any zoom, because ApplyFit describes the picture only while ZoomIndex
// is 0.
void TFormVerImagenes::SetFitMode(TFitMode mode) {
    FitMode = mode;
    AccTamanoReal->setChecked(mode == TFitMode::RealSize);
    AccAjustarStretch->setChecked(mode == TFitMode::Stretched);
    AccAjustarAspectRatio->setChecked(mode == TFitMode::Proportional);
    ZoomIndex = 0;
    ApplyFit();
    UpdateStatus();
}

// Saving, zooming and printing need a picture, and deleting needs editing rights as well. Loading
// needs only a row and those rights, so a record without a picture can receive one.
void TFormVerImagenes::UpdateStates() {
    TDataSet* ds = DataSet();
    const bool hasPicture = !FieldNull();
    AccImgAnterior->setEnabled(ds && !ds->Bof());
    AccImgSiguiente->setEnabled(ds && !ds->Eof());
    for (QAction* a : {AccAumentarZoom, AccReducirZoom, AccEliminarZoom, AccSalvarImagen, AccImprimir})
        a->setEnabled(hasPicture);
    AccBorrarImagen->setEnabled(hasPicture && args_.CanEdit);
    AccCargarImagen->setEnabled(ds && !ds->IsEmpty() && args_.CanEdit);
    // The empty pane says whose picture is missing and where a loaded one goes.
    if (ds == nullptr || ds->IsEmpty()) {
        PnlImagen->EmptyText = QStringLiteral("Il n'y a aucun enregistrement auquel ajouter une image.");
    } else {
        QString text = Q("Aucune image dans l'enregistrement " + FilledCaption() + ".");
        // Reads the state set a few steps earlier, so the hint about loading appears only when
        // loading is possible; the enabling has to stay ahead of it.
        if (AccCargarImagen->isEnabled())
            text += QStringLiteral("\n\n« Charger une image du disque » (touche Inser) ajoute une image "
                                   "à cet enregistrement.");
        PnlImagen->EmptyText = text;
    }
    PnlImagen->update();
}

void TFormVerImagenes::UpdateStatus() {
    const QImage& p = PnlImagen->Picture;
    if (FieldNull() || p.isNull()) {
        PnlTamano->clear(), PnlFormato->clear(), PnlZoom->clear();
        return;
    }
    // This is the size of the bytes stored in the field, not of the decoded picture in memory.
    PnlTamano->setText(QString::number(FieldBytes().size()) + " octets");
    const bool grey = p.format() == QImage::Format_Grayscale8 || p.format() == QImage::Format_Indexed8;
    PnlFormato->setText(QString("%1 x %2 %3").arg(p.width()).arg(p.height()).arg(grey ? " 256" : " 16M"));
    // Blank at ZoomIndex 0, when the fit mode and not a zoom step decides the size.
    PnlZoom->setText(ZoomIndex > 0 ? QString::number(ZoomLevel(ZoomIndex)) + " %" : QString());
}

void TFormVerImagenes::ZoomIn() { Zoom(true); }
void TFormVerImagenes::ZoomOut() { Zoom(false); }

void TFormVerImagenes::Zoom(bool in) {
    const QImage& p = PnlImagen->Picture;
    // Also keeps the division by the picture's width below away from zero.
    if (p.isNull()) return;
    // The scale shown now: 100 at real size, else the fitted width's.
    const int scale =
        FitMode == TFitMode::RealSize ? 100 : int(Round(double(PnlImagen->Placed.Width) / p.width() * 100));
    // The shown scale tells the step functions where to start from a fitted picture: 2000 pixels
    // wide shown in 500 gives 25. The notes:: prefix is required, since the members of the same
    // name would hide these functions.
    ZoomIndex = in ? notes::ZoomIn(ZoomIndex, scale) : notes::ZoomOut(ZoomIndex, scale);
    PnlImagen->Placed = ZoomedRect(p.width(), p.height(), ZoomIndex, PnlImagen->width(), PnlImagen->height());
    PnlImagen->update();
    UpdateStatus();
}

// ShowRecord decodes the field again and returns to the current fit mode with ZoomIndex 0.
void TFormVerImagenes::RemoveZoom() {
    ShowRecord();
}

// Moves the picture by a quarter of the panel, on an axis where it is larger than the panel and
// not yet at that edge. In a panel 800 wide, Left goes from -300 to -500 for the right key and to
// -100 for the left key. A step may overshoot the edge, so ClampPan corrects the result.
void TFormVerImagenes::PanKey(int key) {
    if (ZoomIndex == 0) return;
    TRect64& r = PnlImagen->Placed;
    const int64_t pw = PnlImagen->width(), ph = PnlImagen->height();
    const bool wider = r.Width > pw, taller = r.Height > ph;
    if (key == Qt::Key_Left && wider && r.Left < 0) r.Left += pw / 4;
    else if (key == Qt::Key_Right && wider && r.Left + r.Width != pw) r.Left -= pw / 4;
    else if (key == Qt::Key_Up && taller && r.Top != 0) r.Top += ph / 4;
    else if (key == Qt::Key_Down && taller && r.Top + r.Height != ph) r.Top -= ph / 4;
    else return;
    r.Left = ClampPan(r.Left, r.Width, pw);
    r.Top = ClampPan(r.Top, r.Height, ph);
    PnlImagen->update();
}

void TFormVerImagenes::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus: ZoomIn(); return;
    case Qt::Key_Minus: ZoomOut(); return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    // Arrow keys end here even when nothing can be panned; they are not passed on to the base
    // form.
    case Qt::Key_Down: PanKey(event->key()); return;
    default: tFormBase::keyPressEvent(event);
    }
}

void TFormVerImagenes::wheelEvent(QWheelEvent* event) {
    // Only the sign of the vertical movement counts: one event is one zoom step, however far the
    // wheel turned, and a purely horizontal movement does nothing.
    if (event->angleDelta().y() > 0) ZoomIn();
    else if (event->angleDelta().y() < 0) ZoomOut();
}

void TFormVerImagenes::changeEvent(QEvent* event) {
    tFormBase::changeEvent(event);
    // Coming back to the window reads the record again, so a change made meanwhile shows up; this
    // also drops the zoom. The shownOnce_ test keeps out activations that arrive before the first
    // set-up.
    if (event->type() == QEvent::ActivationChange && shownOnce_ && isActiveWindow()) ShowRecord();
}

// Handles left-button dragging of a zoomed picture. Events for other widgets, other event types
// and an unzoomed picture go to the base form.
bool TFormVerImagenes::eventFilter(QObject* watched, QEvent* event) {
    if (watched != PnlImagen || ZoomIndex == 0) return tFormBase::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return tFormBase::eventFilter(watched, event);
    // Valid because the test above let only the three mouse event types through.
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton) break;
        dragging_ = true;
        dragStart_ = mouse->position().toPoint();
        // Each move is measured from the position at the press, not from the previous move, so
        // clamping at an edge builds up no drift. With an origin of -300 and the pointer 50
        // further right, Left becomes -250 before clamping.
        dragOrigin_ = PnlImagen->Placed;
        PnlImagen->setCursor(Qt::SizeAllCursor);
        return true;
    case QEvent::MouseMove: {
        // A pointer outside the panel leaves the picture where it is, but the drag goes on when it
        // returns.
        if (!dragging_ || !PnlImagen->rect().contains(mouse->position().toPoint())) break;
        const QPoint delta = mouse->position().toPoint() - dragStart_;
        TRect64& r = PnlImagen->Placed;
        // An axis on which the picture fits inside the panel stays put.
        if (r.Width > PnlImagen->width()) r.Left = ClampPan(dragOrigin_.Left + delta.x(), r.Width, PnlImagen->width());
        if (r.Height > PnlImagen->height()) r.Top = ClampPan(dragOrigin_.Top + delta.y(), r.Height, PnlImagen->height());
        PnlImagen->update();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!dragging_) break;
        dragging_ = false;
        PnlImagen->unsetCursor();
        return true;
    default: break;
    }
    return tFormBase::eventFilter(watched, event);
}

void TFormVerImagenes::Browse(bool next) {
    TDataSet* ds = DataSet();
    if (!ds) return;
    // Marks the starting row, to return to if no further picture is found.
    const TBookmark mark = ds->GetBookmark();
    ds->DisableControls();
    // Detached during the search so that ShowRecord does not decode and draw for each row passed
    // over.
    TDataSetNotifyEvent handler = std::move(ds->AfterScroll);
    ds->AfterScroll = nullptr;
    next ? ds->Next() : ds->Prior();
    while (FieldNull() && !(next ? ds->Eof() : ds->Bof())) next ? ds->Next() : ds->Prior();
    const bool reachedEnd = next ? ds->Eof() : ds->Bof();
    ds->AfterScroll = std::move(handler);
    // Reaching an end is not enough to fail: the row where the cursor stopped may itself hold a
    // picture, and then it is shown.
    if (reachedEnd && FieldNull()) {
        ds->GotoBookmark(mark);
        ds->EnableControls();
        ShowRecord();
        // Written after ShowRecord, because UpdateStatus fills this same label and would erase the
        // message.
        PnlFormato->setText(next ? "Il n'y a aucun enregistrement postérieur avec une image"
                                 : "Il n'y a aucun enregistrement précédent avec une image");
        if (BoxBeep()) BoxBeep()();
        return;
    }
    ds->EnableControls();
    ShowRecord();
}

// An empty result means no file, and both callers then stop. Saving offers JPEG only, as
// SavePicture writes the stored bytes without converting them. Opening lists the formats Qt can
// read in this installation, joined like "*.bmp *.png".
std::string TFormVerImagenes::AskFile(bool save) {
    QFileDialog dialog(this);
    dialog.setObjectName(save ? "DlgSalvarImagen" : "DlgAbrirImagen");
    if (save) {
        dialog.setNameFilter("JPEG (*.jpg *.jpeg)");
        dialog.setDefaultSuffix("jpg");
        dialog.setWindowTitle(AccSalvarImagen->text());
    } else {
        QStringList patterns;
        for (const QByteArray& format : QImageReader::supportedImageFormats()) patterns << "*." + QString(format);
        dialog.setNameFilter("Images (" + patterns.join(' ') + ")");
        dialog.setWindowTitle("Sélectionnez un graphique");
    }
    return ChooseFile(dialog, save, Comun::Options().ImageViewerLastFolder, Comun::GetDataDirectory(),
                      S(AccSalvarImagen->text()));
}

// Takes null to remove the picture. It dereferences the dataset unchecked, so callers first make
// sure their action is enabled, which requires one. The dataset is posted before
// WritePictureThrough looks up the same row by its key.
void TFormVerImagenes::StoreField(const std::vector<uint8_t>* bytes) {
    TDataSet& ds = *DataSet();
    ds.Edit();
    try {
        SetBlob(ds, ds.FieldByName(args_.ImageField), bytes);
        ds.Post();
    } catch (...) {
        // Leaves edit state before the error reaches the user, so the dataset is not stuck in a
        // half-made change.
        ds.Cancel();
        throw;
    }
    try {
        WritePictureThrough(ds, args_.ImageField, bytes);
    } catch (const std::exception&) {
        // Replaces the technical reason with one readable message, which LoadPicture and
        // DeletePicture show in their error box.
        throw std::runtime_error("Erreur en enregistrant l'image sur la base de données.");
    }
}

void TFormVerImagenes::LoadPicture() {
    if (!AccCargarImagen->isEnabled()) return;
    const std::string title = S(AccCargarImagen->text());
    // The question comes up only when an existing picture would be replaced; an empty record goes
    // straight to the file dialog.
    if (!FieldNull() &&
        !Avisos::AskQuestion(title,
                             "Voulez-vous charger une nouvelle image depuis le disque dans l'enregistrement actuel ?",
                             true, Avisos::mkConfirmation, Avisos::bsYesNo))
        return;
    const std::string path = AskFile(false);
    if (path.empty()) return;
    try {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Converted before StoreField begins, so an exception raised here leaves the record
        // untouched.
        const std::vector<uint8_t> stored = PictureBytesForStorage(file);
        StoreField(&stored);
    } catch (const std::exception& e) {
        Avisos::ShowMessageBox(title, Excepciones::UserText(e), Avisos::mkError);
    }
    // Runs after a failure too, so the panel shows what the field really holds.
    ShowRecord();
}

void TFormVerImagenes::DeletePicture() {
    if (!AccBorrarImagen->isEnabled()) return;
    const std::string title = S(AccBorrarImagen->text());
    if (!Avisos::AskQuestion(title, "Voulez-vous supprimer l'image de l'enregistrement actuel ?", true,
                             Avisos::mkConfirmation, Avisos::bsYesNo))
        return;
    try {
        // The null pointer travels down to SetBlob, which clears the field.
        StoreField(nullptr);
    } catch (const std::exception& e) {
        Avisos::ShowMessageBox(title, Excepciones::UserText(e), Avisos::mkError);
    }
    ShowRecord();
}

void TFormVerImagenes::SavePicture() {
    if (FieldNull()) return;
    const std::string path = AskFile(true);
    if (path.empty()) return;
    // The stored bytes are a JPEG already: written as they are.
    const std::vector<uint8_t> bytes = FieldBytes();
    // Written beside the target and renamed at the end, so a write that breaks off halfway leaves
    // an existing file of that name intact.
    const std::string temporary = path + ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closed before the test below, because buffered data may fail to reach the disk only at this
    // point. The same test catches a file that could not be opened.
    out.close();
    std::error_code ec;
    if (!out) ec = std::make_error_code(std::errc::io_error);
    else std::filesystem::rename(temporary, path, ec);
    if (ec) {
        // Clears away the partial file; whether that works does not change the message shown.
        std::filesystem::remove(temporary, ec);
        Avisos::ShowMessageBox(S(AccSalvarImagen->text()), "Impossible d'écrire le fichier :\r\r" + path,
                               Avisos::mkError);
    }
}

void TFormVerImagenes::SetFullScreen(bool on) {
    if (on == fullScreen_) return;
    if (on) {
        stateBeforeFullScreen_ = windowState();
        const TImageViewerBlock& stored = Comun::Options().ImageViewer;
        // The geometry of a maximized window is the maximized rectangle, so the last stored bounds
        // are taken instead as the normal size to return to.
        boundsBeforeFullScreen_ = windowState().testFlag(Qt::WindowMaximized) && stored.Valid
                                      ? QRect(stored.Left, stored.Top, stored.Width, stored.Height)
                                      : geometry();
        ToolBarVerImagenes->hide(), PnlBarraEstado->hide();
        // Changing a window flag hides the window in Qt, which is why both branches end with
        // show().
        setWindowFlag(Qt::FramelessWindowHint, true);
        setWindowState(Qt::WindowMaximized);
        show();
        AccPantallaCompleta->setText("Ecran normal");
        AccPantallaCompleta->setToolTip("Voir les images dans un écran normal");
    } else {
        setWindowFlag(Qt::FramelessWindowHint, false);
        ToolBarVerImagenes->show(), PnlBarraEstado->show();
        if (stateBeforeFullScreen_.testFlag(Qt::WindowMaximized)) {
            setWindowState(Qt::WindowMaximized);
        } else {
            setWindowState(Qt::WindowNoState);
            setGeometry(boundsBeforeFullScreen_);
        }
        show();
        AccPantallaCompleta->setText("Plein écran");
        AccPantallaCompleta->setToolTip("Plein écran");
    }
    fullScreen_ = on;
    // Needed when the mode is restored at the first showing, where no click has set the check
    // mark.
    AccPantallaCompleta->setChecked(on);
}

void TFormVerImagenes::StoreSettings() {
    TImageViewerBlock& stored = Comun::Options().ImageViewer;
    stored.Valid = true;
    stored.FullScreen = fullScreen_;
    // In full screen the window's own geometry and state describe the frameless view, so the
    // values remembered on entering it are stored instead.
    const QRect bounds = fullScreen_ ? boundsBeforeFullScreen_ : geometry();
    const Qt::WindowStates state = fullScreen_ ? stateBeforeFullScreen_ : windowState();
    // A maximized or minimized window leaves the earlier bounds alone; showEvent and SetFullScreen
    // rely on them as the normal size.
    if (fullScreen_ || state == Qt::WindowNoState) {
        stored.Left = bounds.x(), stored.Top = bounds.y(), stored.Width = bounds.width(), stored.Height = bounds.height();
    }
    // showEvent compares with the same 2 to maximize the window again.
    stored.State = state.testFlag(Qt::WindowMaximized) ? 2 : state.testFlag(Qt::WindowMinimized) ? 1 : 0;
    stored.SizeMode = uint8_t(FitMode);
}

void VerImagenesBd(TDataSource* source, const std::string& captionFormat, const std::string& descriptionField,
                   const std::string& imageField, std::function<std::string()> headerText,
                   std::function<std::string()> footerText, bool canEdit) {
    // A second request while a viewer is open is dropped without a message.
    if (gViewerOpen) return;
    TDataSet* ds = source ? source->DataSet() : nullptr;
    if (!ds || !ds->FindField(imageField)) {
        Avisos::ShowMessageBox("", "La base de données actuelle ne contient pas de champ d'image", Avisos::mkWarning);
        return;
    }
    gViewerOpen = true;
    // Copied before the viewer installs its own handler on the same dataset in showEvent.
    TDataSetNotifyEvent previous = ds->AfterScroll;
    struct TRestore {
        TDataSet* ds;
        TDataSetNotifyEvent& previous;
        // The guard is declared before the form, so the form is destroyed first and the old
        // handler comes back afterwards, also on an exception. Calling that handler once lets the
        // opener catch up with the row the viewer stopped on.
        ~TRestore() {
            gViewerOpen = false;
            ds->AfterScroll = previous;
            try {
                if (previous) previous(ds);
            } catch (...) {
                // An exception leaving a destructor would end the program, so it is reported here
                // instead.
                HandleApplicationException(nullptr);
            }
        }
    } restore{ds, previous};
    auto form = MakeForm<TFormVerImagenes>(TImageViewerArgs{source, captionFormat, descriptionField, imageField,
                                                            std::move(headerText), std::move(footerText), canEdit});
    ui::CurrentDialogs().ExecModal(*form);
}

}  // namespace vesora::notes
