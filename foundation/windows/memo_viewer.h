// The memo viewer: the text of one memo field of a record in a large window
// of its own, read-only while the record is browsed and editable while it is
// edited. It finds text, prints the memo through the report preview, and on
// closing hands the edited text and the caret back to the memo control it
// was opened from (whose own data link writes the field).
#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include "foundation/forms/base_form.h"
#include "platform/db/data_source.h"
#include "platform/report/quick_report.h"

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;

namespace vesora {

class TFindDialog;
class TFormQRepPreview;

class TFormVerMemo : public tFormBase {
    Q_OBJECT
public:
    TFormVerMemo(QPlainTextEdit* memoControl, TDataSource* dataSource, std::string fieldName,
                 std::string descriptionFieldName, QWidget* owner = nullptr);
    ~TFormVerMemo() override;

    QPlainTextEdit* DbMemo;
    QLineEdit* edDescripcion;
    QToolBar* ToolBar;
    QAction *AccBuscar, *AccRepBuscar, *AccImprimir, *AccCerrar;

    bool Loaded = false;
    bool Changed = false;
    int ModuleId = 0;
    std::string ModuleName;
    const std::string& FieldDisplayName() const { return fieldDisplayName_; }

    // The last text searched for, with the dialog's options.
    std::string SearchText;
    bool SearchMatchCase = false;
    bool SearchWholeWord = false;

    // The printout, made on the first print; the preview showing it.
    report::TQuickRep* Report() const { return report_.get(); }
    QPointer<TFormQRepPreview> Preview;

    // The closing steps, once: the text and caret back to the memo control,
    // the window's size into the options, the common menu as it was.
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Load();
    // Searches from the start (fromDialog) or after the caret; true when found.
    bool Find(bool fromDialog);
    void OpenFindDialog();
    void Print();
    void BuildReport();

    QPlainTextEdit* memoControl_;
    TDataSource* dataSource_;
    std::string fieldName_, descriptionFieldName_, fieldDisplayName_;
    TFieldDataLink memoLink_, descriptionLink_;
    QString savedMaximizeCaption_;
    std::unique_ptr<report::TQuickRep> report_;
    report::TQRLabel* titleLabel_ = nullptr;
    report::TQRLabel* headerLabel_ = nullptr;
    report::TQRLabel* footerLabel_ = nullptr;
    report::TQRSysData* pageNumber_ = nullptr;
    report::TQRMemo* memo_ = nullptr;
    TFindDialog* findDialog_ = nullptr;
    bool closed_ = false;
};

namespace VerMemo {

// Opens the viewer on the memo field of the data source's record, modally,
// and frees it afterwards.
void ShowMemoViewer(QPlainTextEdit* memoControl, TDataSource* dataSource, const std::string& fieldName,
                    const std::string& descriptionFieldName);

}  // namespace VerMemo

}  // namespace vesora
