// The image viewer: the picture of a dataset's current record, browsed
// record by record, fitted, zoomed and panned, in a window or full screen;
// pictures are loaded from disk into the record, saved to disk, deleted and
// printed. The geometry is image_rules'; the stored bytes picture_storage's.
//
// The picture is never scaled into a copy: the panel paints the decoded
// picture through a transform into the rectangle the rules give, so 10,000 %
// of a large photograph costs no more memory than 100 %.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "modules/notes/image_rules.h"

class QAction;
class QLabel;
class QToolBar;

namespace vesora {
class TDataSet;
class TDataSource;
}  // namespace vesora

namespace vesora::notes {

// The black panel that shows the picture at the rectangle it is given.
// Without a picture it is a plain pane that reads EmptyText.
class TPicturePanel : public QWidget {
    Q_OBJECT
public:
    explicit TPicturePanel(QWidget* parent);
    QImage Picture;
    TRect64 Placed;
    QString EmptyText;
    std::function<void()> OnResized;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// A dataset's picture written again to the base table when the dataset is a
// query whose result is not live: the row is found by its IdRegistro. Null
// bytes clear the picture. Does nothing for other datasets.
void WritePictureThrough(TDataSet& dataSet, const std::string& imageField, const std::vector<uint8_t>* bytes);

struct TImageViewerArgs {
    TDataSource* Source = nullptr;
    std::string CaptionFormat, DescriptionField, ImageField;
    std::function<std::string()> HeaderText, FooterText;
    bool CanEdit = true;
};

class TFormVerImagenes : public tFormBase {
    Q_OBJECT
public:
    explicit TFormVerImagenes(TImageViewerArgs args, QWidget* owner = nullptr);
    ~TFormVerImagenes() override;

    QToolBar* ToolBarVerImagenes;
    QAction *NavFirst, *NavPrior, *NavNext, *NavLast;
    QAction *AccImgAnterior, *AccImgSiguiente, *AccTamanoReal, *AccAjustarStretch, *AccAjustarAspectRatio,
        *AccPantallaCompleta, *AccAumentarZoom, *AccReducirZoom, *AccEliminarZoom, *AccCargarImagen, *AccSalvarImagen,
        *AccBorrarImagen, *AccImprimir, *AccSalir;
    QWidget* PnlBarraEstado;
    QLabel *PnlTamano, *PnlFormato, *PnlZoom;
    TPicturePanel* PnlImagen;

    int ZoomIndex = 0;
    TFitMode FitMode = TFitMode::RealSize;
    bool FullScreen() const { return fullScreen_; }

    // The after-scroll handler: the current record's picture, caption and states.
    void ShowRecord();
    void SetFitMode(TFitMode mode);
    void ZoomIn();
    void ZoomOut();
    void RemoveZoom();
    // Arrow-key panning by a quarter of the panel.
    void PanKey(int key);
    void Browse(bool next);
    void LoadPicture();
    void SavePicture();
    void DeletePicture();
    void SetFullScreen(bool on);
    // Printing the shown picture; the print dialog when one is installed.
    std::function<void(const QImage& picture, const std::string& caption, const std::string& header,
                       const std::string& footer)>
        OnPrint;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Coming back to the viewer shows the current record again: another
    // window may have changed it meanwhile.
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDataSet* DataSet() const;
    std::vector<uint8_t> FieldBytes() const;
    bool FieldNull() const;
    void ApplyFit();
    void Zoom(bool in);
    void UpdateStatus();
    void UpdateStates();
    std::string FilledCaption() const;
    void StoreField(const std::vector<uint8_t>* bytes);
    void StoreSettings();
    std::string AskFile(bool save);

    TImageViewerArgs args_;
    bool shownOnce_ = false;
    bool fullScreen_ = false;
    Qt::WindowStates stateBeforeFullScreen_;
    QRect boundsBeforeFullScreen_;
    bool dragging_ = false;
    QPoint dragStart_;
    TRect64 dragOrigin_;
};

// Opens the viewer modally on the source's current record.
void VerImagenesBd(TDataSource* source, const std::string& captionFormat, const std::string& descriptionField,
                   const std::string& imageField, std::function<std::string()> headerText,
                   std::function<std::string()> footerText, bool canEdit);

}  // namespace vesora::notes
