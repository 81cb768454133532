// The synchronisation question and results. Both write their French texts
// themselves; the question remembers its placement in the option record.
#include "exchange/sync_dialogs.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSizeGrip>
#include <QTableWidget>

#include "exchange/dialog_parts.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/window_routines.h"

namespace vesora {

namespace {

// Puts up two modal dialogs around a synchronisation: one shows a record's values on both sides
// and returns the user's decision, the other shows the counters of added, modified and failed
// records. AskSyncConflict and ShowSyncResults each build a form, give it its data and run it
// through the current dialog service. The tables are filled in OnShow, so the data must be in the
// form before it is run. The decision comes back through the Answer field, which Choose sets
// before it closes the form.
constexpr int kHelpContext = 458;
constexpr const char* kCancelQuestion = "Voulez-vous annuler la synchronisation ?";
// Indexed by module number, as is kPluralNames, so both keep the same order. SyncConflictCaption
// checks against a literal 7, which must follow any change in the number of entries.
constexpr const char* kSingularNames[] = {"Aucune", "Calendrier", "Adresse", "Alarme", "Tâche", "Fiche", "Journal"};
constexpr const char* kPluralNames[] = {"Aucune", "Calendrier", "Adresses", "Alarmes", "Tâches", "Fiches", "Journal"};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The item has no owner until setItem hands it to a table. The colour applies only when
// highlighted is true; otherwise the table's default text colour stays.
QTableWidgetItem* Item(const std::string& text, bool highlighted, const QColor& colour) {
    auto* item = new QTableWidgetItem(ui::ToDisplayText(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (highlighted) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        item->setForeground(colour);
    }
    return item;
}

// The number of captions fixes the number of columns, and the list starts without rows. The owner
// widget deletes it as its Qt parent.
QTableWidget* ReportList(QWidget* owner, const char* name, const QStringList& captions) {
    auto* list = new QTableWidget(0, static_cast<int>(captions.size()), owner);
    list->setObjectName(name);
    list->setHorizontalHeaderLabels(captions);
    list->verticalHeader()->hide();
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

}  // namespace

// The comparison is exact, so "Paris" and "paris" count as different.
bool SyncRowDiffers(const std::string& desktop, const std::string& handheld) { return desktop != handheld; }

// A module outside 0 to 6 gives an empty name instead of reading past the table. The values stand
// in the order of the placeholders: count, module name, title.
std::string SyncConflictCaption(int differing, int module, const std::string& title) {
    const std::string name = module >= 0 && module < 7 ? kSingularNames[module] : "";
    return Exchange::FillText("Résolvez %d conflits en %s : \"%s\"", {std::to_string(differing), name, title});
}

// Zero and negative counts both show as a dash; 1 shows as "1".
std::string SyncCounterText(std::int32_t count) { return count < 1 ? "-" : std::to_string(count); }

// ---- The question ----------------------------------------------------------------------------

TFormSincronizarPDAConsulta::TFormSincronizarPDAConsulta(const std::vector<std::string>& labels,
                                                         const std::vector<std::string>& desktop,
                                                         const std::vector<std::string>& handheld,
                                                         Avisos::TMessageBoxes& boxes, QWidget* owner)
    : tFormBase(owner), labels_(labels), desktop_(desktop), handheld_(handheld), boxes_(boxes) {
    setObjectName("FormSincronizarPDAConsulta");
    HelpContext = kHelpContext;
    fIgnorarIdioma = true;
    // Maximise box only: the question is closed through its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    resize(640, 480);
    setMinimumSize(640, 480);
    auto* layout = new QVBoxLayout(this);
    ListView = ReportList(this, "ListView",
                          {"Nom du champ", "Valeur dans l'ordinateur", "Valeur dans le Pocket PC"});
    layout->addWidget(ListView, 1);
    auto* panel = new QWidget(this);
    panel->setObjectName("PanelBotones");
    // Two rows of two: the French captions are long.
    auto* buttons = new QGridLayout(panel);
    // Counts the buttons made so far, so the order of the calls below decides the places: 0 goes
    // to row 0 column 0, 1 to row 0 column 1, 2 to row 1 column 0, 3 to row 1 column 1.
    int placed = 0;
    auto button = [&](const char* name, const char* text) {
        auto* made = new QPushButton(Q(text), panel);
        made->setObjectName(name);
        // Push buttons in a QDialog are auto-default unless told otherwise; turning this off keeps
        // Enter from picking an answer by accident.
        made->setAutoDefault(false);
        buttons->addWidget(made, placed / 2, placed % 2);
        ++placed;
        return made;
    };
    BtnOrdenador = button("BtnOrdenador", "Modifier l'enregistrement de l'&ordinateur");
    BtnPDA = button("BtnPDA", "Modifier l'enregistrement du &Pocket PC");
    BtnNinguno = button("BtnNinguno", "&Ne modifier aucun des deux");
    BtnCancelar = button("BtnCancelar", "&Annuler la synchronisation");
    buttons->addWidget(new QSizeGrip(panel), 1, 2, Qt::AlignBottom | Qt::AlignRight);
    layout->addWidget(panel);
    connect(BtnOrdenador, &QPushButton::clicked, this, [this] { Choose(Exchange::saChangeComputer); });
    connect(BtnPDA, &QPushButton::clicked, this, [this] { Choose(Exchange::saChangeHandheld); });
    connect(BtnNinguno, &QPushButton::clicked, this, [this] { Choose(Exchange::saChangeNeither); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] {
        // Cancelling needs a second confirmation; if it is declined, the question stays open and
        // Answer is untouched.
        if (boxes_.AskQuestion("", kCancelQuestion, true, Avisos::mkConfirmation, Avisos::bsYesNo))
            Choose(Exchange::saCancel);
    });
    // The column widths depend on the viewport, so they are computed last, after the saved
    // placement is back and the rows are in.
    OnShow = [this] {
        Comun::RestoreFormPlacement(*this, Comun::Options().HandheldQuestionPlacement, false);
        FillRows();
        ResizeColumns();
    };
}

// The labels decide the number of rows. A value missing from a shorter list counts as empty: with
// 5 labels and 4 handheld values, the fifth row is highlighted only if its desktop value is not
// empty. Values beyond the last label are not shown.
void TFormSincronizarPDAConsulta::FillRows() {
    ListView->setRowCount(static_cast<int>(labels_.size()));
    for (std::size_t row = 0; row < labels_.size(); ++row) {
        const std::string desktop = row < desktop_.size() ? desktop_[row] : "";
        const std::string handheld = row < handheld_.size() ? handheld_[row] : "";
        const bool differs = SyncRowDiffers(desktop, handheld);
        const int r = static_cast<int>(row);
        ListView->setItem(r, 0, Item(labels_[row], differs, QColor(0, 0, 128)));
        ListView->setItem(r, 1, Item(desktop, differs, Qt::red));
        ListView->setItem(r, 2, Item(handheld, differs, Qt::red));
    }
}

// The first column keeps its width unless it is under 40, when it becomes 160; the two value
// columns share the rest equally. With a viewport of 602 and a first column of 160, each gets (602
// - 160 - 2) / 2 = 220. The floor of 20 keeps them visible when the first column takes nearly
// everything.
void TFormSincronizarPDAConsulta::ResizeColumns() {
    const int first = ListView->columnWidth(0) < 40 ? 160 : ListView->columnWidth(0);
    ListView->setColumnWidth(0, first);
    const int half = std::max(20, (ListView->viewport()->width() - first - 2) / 2);
    ListView->setColumnWidth(1, half);
    ListView->setColumnWidth(2, half);
}

void TFormSincronizarPDAConsulta::resizeEvent(QResizeEvent* event) {
    // Qt holds back the resize event of a hidden widget until it is shown, so the constructor's
    // own resize call does not get here before ListView exists.
    tFormBase::resizeEvent(event);
    ResizeColumns();
}

// Refuses requests to close the window until Choose has set closing_.
void TFormSincronizarPDAConsulta::closeEvent(QCloseEvent* event) {
    if (!closing_) event->ignore();
}

// closing_ must be set before done, or closeEvent could still refuse. The placement is saved while
// the form is still open. Changing neither record counts as Accepted; only saCancel gives
// Rejected, so the dialog result alone does not tell the answers apart.
void TFormSincronizarPDAConsulta::Choose(int answer) {
    Answer = answer;
    closing_ = true;
    Comun::SaveFormPlacement(*this, Comun::Options().HandheldQuestionPlacement);
    done(answer == Exchange::saCancel ? QDialog::Rejected : QDialog::Accepted);
}

// ---- The results -----------------------------------------------------------------------------

TFormSincronizarPDAResultados::TFormSincronizarPDAResultados(QWidget* owner) : tFormBase(owner) {
    setObjectName("FormSincronizarPDAResultados");
    HelpContext = kHelpContext;
    fIgnorarIdioma = true;
    setWindowTitle(Q("Résultat de la synchronisation"));
    setFixedSize(420, 310);
    auto* layout = new QVBoxLayout(this);
    // The module number only selects the heading of the first column; the lists stack in the order
    // of the calls.
    auto list = [&](const char* name, int module) {
        auto* made = ReportList(this, name, {Q(kPluralNames[module]), "Ordinateur", "Pocket PC"});
        made->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignCenter);
        made->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignCenter);
        // The name column takes whatever width the two counter columns leave.
        made->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        layout->addWidget(made);
        return made;
    };
    ListViewDirecciones = list("ListViewDirecciones", 2);
    ListViewAvisos = list("ListViewAvisos", 3);
    ListViewTareas = list("ListViewTareas", 4);
    BtnAceptar = new QPushButton("&Accepter", this);
    BtnAceptar->setObjectName("BtnAceptar");
    BtnAceptar->setDefault(true);
    layout->addWidget(BtnAceptar, 0, Qt::AlignRight);
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    OnShow = [this] {
        FillLists();
        BtnAceptar->setFocus();
    };
}

void TFormSincronizarPDAResultados::FillLists() {
    QTableWidget* lists[] = {ListViewDirecciones, ListViewAvisos, ListViewTareas};
    for (int module = 0; module < 3; ++module) {
        QTableWidget* list = lists[module];
        // Counters is one flat array with six entries per list. Here module is the position in
        // lists, not the module number used for the captions: tasks are at 2, so their counters
        // start at 12.
        auto count = [&](int counter) { return Counters[static_cast<std::size_t>(module * 6 + counter)]; };
        struct TRow {
            const char* Caption;
            int Desktop, Handheld;
            bool Errors;
        };
        const TRow rows[] = {
            {"Nouveaux enregistrements", Exchange::scDesktopAdded, Exchange::scHandheldAdded, false},
            {"Enregistrements modifiés", Exchange::scDesktopModified, Exchange::scHandheldModified, false},
            {"Erreurs de synchronisation", Exchange::scDesktopErrors, Exchange::scHandheldErrors, true},
        };
        list->setRowCount(3);
        for (int r = 0; r < 3; ++r) {
            list->setItem(r, 0, Item(rows[r].Caption, false, Qt::black));
            // Side 0 is the computer and goes to column 1, side 1 is the handheld and goes to
            // column 2; column 0 holds the caption.
            for (int side = 0; side < 2; ++side) {
                const std::int32_t value = count(side == 0 ? rows[r].Desktop : rows[r].Handheld);
                // Only an error count above zero turns bold red; a zero stays a plain dash.
                QTableWidgetItem* cell = Item(SyncCounterText(value), rows[r].Errors && value > 0, Qt::red);
                cell->setTextAlignment(Qt::AlignCenter);
                list->setItem(r, side + 1, cell);
            }
        }
    }
}

namespace Exchange {

int AskSyncConflict(const TSyncConflict& conflict, Avisos::TMessageBoxes& boxes, QWidget* owner) {
    auto form = MakeForm<TFormSincronizarPDAConsulta>(conflict.Labels, conflict.DesktopValues,
                                                       conflict.HandheldValues, boxes, owner);
    form->setWindowTitle(Q(SyncConflictCaption(conflict.Differing, conflict.Module, conflict.Title)));
    ui::CurrentDialogs().ExecModal(*form);
    // Answer is read here while the form still exists; the result of ExecModal is not used.
    return form->Answer;
}

void ShowSyncResults(const TSyncCounters& counters, QWidget* owner) {
    auto form = MakeForm<TFormSincronizarPDAResultados>(owner);
    // Must come before ExecModal, because FillLists reads the counters when the form is shown.
    form->Counters = counters;
    ui::CurrentDialogs().ExecModal(*form);
}

}  // namespace Exchange

}  // namespace vesora
