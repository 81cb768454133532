// The two small dialogs of a handheld synchronisation: the question asked
// for a linked pair of records whose values differ (answered by one of four
// buttons only), and the table of counters shown at the end of a run.
#pragma once

#include <string>
#include <vector>

#include "exchange/handheld_sync.h"
#include "foundation/forms/base_form.h"

class QPushButton;
class QTableWidget;
class QWidget;

namespace vesora {

namespace Avisos {
class TMessageBoxes;
}

// Whether a row of the question is drawn highlighted: its values differ,
// letter case counting (the caption's count ignores case).
bool SyncRowDiffers(const std::string& desktop, const std::string& handheld);
// The question's caption: the number of differing rows, the module's
// singular name and the record's title.
std::string SyncConflictCaption(int differing, int module, const std::string& title);
// A counter as the results show it: "-" below 1.
std::string SyncCounterText(std::int32_t count);

class TFormSincronizarPDAConsulta : public tFormBase {
    Q_OBJECT
public:
    // The lists are the caller's and must outlive the dialog.
    TFormSincronizarPDAConsulta(const std::vector<std::string>& labels, const std::vector<std::string>& desktop,
                                const std::vector<std::string>& handheld, Avisos::TMessageBoxes& boxes,
                                QWidget* owner = nullptr);

    QTableWidget* ListView;
    QPushButton *BtnOrdenador, *BtnPDA, *BtnNinguno, *BtnCancelar;
    // Exchange::TSyncAnswer; 3 until a button is pressed.
    int Answer = Exchange::saChangeNeither;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FillRows();
    void ResizeColumns();
    void Choose(int answer);

    const std::vector<std::string>& labels_;
    const std::vector<std::string>& desktop_;
    const std::vector<std::string>& handheld_;
    Avisos::TMessageBoxes& boxes_;
    bool closing_ = false;
};

class TFormSincronizarPDAResultados : public tFormBase {
    Q_OBJECT
public:
    explicit TFormSincronizarPDAResultados(QWidget* owner = nullptr);

    QTableWidget *ListViewDirecciones, *ListViewAvisos, *ListViewTareas;
    QPushButton* BtnAceptar;
    Exchange::TSyncCounters Counters{};

private:
    void FillLists();
};

namespace Exchange {
// Shows the question and gives its answer (TSyncAnswer).
int AskSyncConflict(const TSyncConflict& conflict, Avisos::TMessageBoxes& boxes, QWidget* owner);
// Shows the counters of a run.
void ShowSyncResults(const TSyncCounters& counters, QWidget* owner);
}  // namespace Exchange

}  // namespace vesora
