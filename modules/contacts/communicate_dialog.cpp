/*
 * Shows a contact's phones, mail and web addresses in tabs and either communicates with the
 * contact (mode 0) or edits the data. The constructor builds the pages, the lists follow at once
 * or at the first show, and FormShow picks the page and notes the field values that a cancelled
 * edit puts back. One page number from 0 to 7 ties together the panels, the lists, their stored
 * layouts and the rules for the accept button. Edits and lists reach the dataset through
 * CommitEdits, which runs before the dialog is accepted.
 */
#include "modules/contacts/communicate_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/edit_pictures.h"
#include "foundation/forms/db_edit.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/options/comun.h"
#include "foundation/options/common_routines.h"
#include "foundation/options/option_record.h"
#include "foundation/windows/memo_grid.h"
#include "modules/contacts/communicate_dialog_rules.h"
#include "modules/contacts/contact_addresses.h"
#include "modules/contacts/contact_editor_lists.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/ui_services.h"
#include "shell/form_comun.h"
#include "shell/window_routines.h"

namespace vesora {
namespace {

using Direcciones::TListAction;

QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr int kHelpContext = 3210;
// Page number of the company's contacts, the one list whose rows offer several ways to
// communicate.
constexpr int kCompanyContactsPage = 6;
// Value of pTipoContacto for which the company's contacts are shown.
constexpr int kCompanyType = 0;
constexpr int kDefaultWidth = 750;

// The option record's layout entry of each page's list.
TGridColumnsLayout* LayoutOf(int page) {
    TOptionRecord& o = Comun::Options();
    // The order is that of the page numbers: phones 0 and 1, mail 2 and 3, web 4 and 5, company
    // contacts 6, addresses with a password 7. The index is not checked, so callers must stay
    // within 0 to 7. The pointer leads into the option record itself.
    TGridColumnsLayout* layouts[] = {&o.CommunicateMemo_mTelefonos, &o.CommunicateMemo_mTelefonosPers,
                                     &o.CommunicateMemo_meMail,     &o.CommunicateMemo_meMailPers,
                                     &o.CommunicateMemo_mWeb,       &o.CommunicateMemo_mWebPers,
                                     &o.CommunicateMemo_mContactos, &o.CommunicateMemo_mPasswords};
    return layouts[page];
}

// The fourteen fields the dialog's edits write.
constexpr const char* kEditedFields[] = {"TELEFONO",   "ExtTelefono",    "TELEFONO2", "ExtTelefono2", "FAX",
                                         "MOVIL",      "sTfnoPers",      "sTfno2Pers", "sFaxPers",     "sMovilPers",
                                         "sEmailPpal", "sEmailPpalPers", "sWebPpal",  "sWebPpalPers"};

// The hint also decides the picture, so a button with another hint gets another icon.
QToolButton* Button(QWidget* parent, const char* name, const char* hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(Q(hint));
    const ui::ImageList& pictures = EditPictures();
    button->setIcon(pictures.Icon(Direcciones::HintPicture(hint)));
    button->setIconSize(QSize(pictures.Width(), pictures.Height()));
    // A click must not take the focus from the edit whose number or address it uses.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* Title(QWidget* parent, const char* text) {
    auto* label = new QLabel(Q(text), parent);
    label->setStyleSheet("QLabel { background: #c0c0c0; color: white; font-weight: bold; padding: 2px; }");
    return label;
}

}  // namespace

// The source must already have its dataset, as it is dereferenced here. The pages come before the
// lists, since each list is built on a panel that BuildPages leaves in panels_.
TFormContactar::TFormContactar(QWidget* owner, TDataSource& source, const TContactCommunication& communication,
                               int mode, int page, int rowId)
    : tFormBase(owner),
      source_(source),
      dataSet_(*source.DataSet()),
      communication_(communication),
      mode_(mode),
      page_(page),
      rowId_(rowId) {
    setObjectName("FormContactar");
    setWindowTitle("Contactar con: ");
    setMinimumSize(640, 475);
    HelpContext = kHelpContext;
    BuildPages();
    UtilSistema::AttachFocusHighlight(PageControl);
    TFormComun::AddSizeGrip(*this);
    // Depending on the width of the primary screen the lists are made now or left to FormShow,
    // which creates them if the first one is still missing.
    if (Direcciones::ListsLiveWithTheWindow(ui::CurrentScreens().Primary().width())) CreateLists();
    OnShow = [this] { FormShow(); };
    OnClose = [this](TCloseAction&) {
        // Every close that was not an accept counts as a cancel, the window's own close button
        // included. In mode 0 the fields are left as they are.
        if (mode_ != 0 && result() != QDialog::Accepted) RestoreFields();
        Comun::SaveFormPlacement(*this, Comun::Options().CommunicatePlacement);
    };
}

TFormContactar::~TFormContactar() {
    // The lists go while the panels they were built on, children of this window, still exist.
    for (auto& list : lists_) list.reset();
}

// The general and the personal page share this code and differ in their table of rows and their
// list. Each edit is also put into edits_, through which BuildPages watches it and CommitEdits
// writes it.
QWidget* TFormContactar::BuildPhonesPage(bool personal) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Title(page, personal ? "Teléfonos personales del contacto" : "Teléfonos del contacto"));
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    struct TRow {
        const char *Label, *Edit, *Field, *Ext, *ExtField, *Button, *Hint;
    };
    const TRow general[] = {
        {"Teléfono &1", "edTelefono", "TELEFONO", "edExtTfno1", "ExtTelefono", "BtnTfno1", Direcciones::kHintCall},
        {"Teléfono &2", "edTelefono2", "TELEFONO2", "edExtTfno2", "ExtTelefono2", "BtnTfno2", Direcciones::kHintCall},
        {"FA&X", "edFax", "FAX", nullptr, nullptr, "BtnFax", Direcciones::kHintFax},
        {"Mó&vil", "edMovil", "MOVIL", nullptr, nullptr, "BtnMovil", Direcciones::kHintCallMobile},
    };
    const TRow own[] = {
        {"Teléfono &1", "edTfno1Pers", "sTfnoPers", nullptr, nullptr, "BtnTfno1Pers", Direcciones::kHintCall},
        {"Teléfono &2", "edTfno2Pers", "sTfno2Pers", nullptr, nullptr, "BtnTfno2Pers", Direcciones::kHintCall},
        {"FA&X", "edFaxPers", "sFaxPers", nullptr, nullptr, "BtnFaxPers", Direcciones::kHintFax},
        {"Mó&vil", "edMovilPers", "sMovilPers", nullptr, nullptr, "BtnMovilPers", Direcciones::kHintCallMobile},
    };
    int row = 0;
    // Both tables need the same number of rows: the choice between two arrays only compiles to one
    // that can be looped over when their types are equal.
    for (const TRow& r : personal ? own : general) {
        auto* edit = new TDBEdit(page);
        edit->setObjectName(r.Edit);
        edit->SetDataSource(&source_);
        edit->SetDataField(r.Field);
        edits_.push_back(edit);
        auto* label = new QLabel(Q(r.Label), page);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        // Only the two general phones have an extension; rows with a null Ext leave that column
        // empty.
        if (r.Ext) {
            auto* ext = new TDBEdit(page);
            ext->setObjectName(r.Ext);
            ext->SetDataSource(&source_);
            ext->SetDataField(r.ExtField);
            ext->setMaximumWidth(70);
            edits_.push_back(ext);
            grid->addWidget(ext, row, 2);
        }
        QToolButton* button = Button(page, r.Button, r.Hint);
        grid->addWidget(button, row, 3);
        connect(button, &QToolButton::clicked, this, [this, edit] {
            // The text of the edit is used, not the field, so a number just typed is dialled even
            // before it reaches the record. The fax and mobile buttons dial in the same way.
            const std::string number = edit->text().toStdString();
            if (number.empty()) return;
            Dial(number);
            AfterCommunicating(edit);
        });
        ++row;
    }
    layout->addWidget(Title(page, personal ? "Otros teléfonos personales del contacto" : "Otros teléfonos del contacto"));
    layout->addWidget(ListPage(personal ? 1 : 0, nullptr), 1);
    return page;
}

// Serves four pages from two flags: the mail or web address, for the contact in general or in
// person. The object names chosen here are those BuildPages later searches for, so the two must
// agree.
QWidget* TFormContactar::BuildAddressPage(bool mail, bool personal) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    const char* title = mail ? (personal ? "Correo electrónico personal principal del contacto"
                                         : "Correo electrónico principal del contacto")
                             : (personal ? "Página web personal principal del contacto" : "Página web principal del contacto");
    layout->addWidget(Title(page, title));
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    auto* edit = new TDBEdit(page);
    edit->setObjectName(mail ? (personal ? "edEmailPpalPers" : "edEmailPpal") : (personal ? "edWebPpalPers" : "edWebPpal"));
    edit->SetDataSource(&source_);
    edit->SetDataField(mail ? (personal ? "sEmailPpalPers" : "sEmailPpal") : (personal ? "sWebPpalPers" : "sWebPpal"));
    edits_.push_back(edit);
    auto* label = new QLabel(mail ? "E-&mail" : "&Web", page);
    label->setBuddy(edit);
    row->addWidget(label);
    row->addWidget(edit, 1);
    QToolButton* button =
        Button(page, mail ? (personal ? "BtnEmailPpalPers" : "BtnEmailPpal") : (personal ? "BtnWebPpalPers" : "BtnWebPpal"),
               mail ? Direcciones::kHintMail : Direcciones::kHintWeb);
    row->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, edit, mail] {
        const std::string text = edit->text().toStdString();
        if (text.empty()) return;
        OpenAddress(text, mail);
        AfterCommunicating(edit);
    });
    const char* others = mail ? (personal ? "Otras direcciones de correo electrónico personales del contacto"
                                          : "Otras direcciones de correo electrónico del contacto")
                              : (personal ? "Otras páginas web personales del contacto" : "Otras páginas web del contacto");
    layout->addWidget(Title(page, others));
    // Mail starts at 2 and web at 4, with the personal page one further: personal web is 4 + 1 =
    // 5.
    layout->addWidget(ListPage((mail ? 2 : 4) + (personal ? 1 : 0), nullptr), 1);
    return page;
}

// Prepares only an empty panel and remembers it under its page number; CreateLists puts the grid
// into it later. A null title leaves the heading to the caller.
QWidget* TFormContactar::ListPage(int page, const char* title) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    if (title) layout->addWidget(Title(holder, title));
    auto* panel = new QWidget(holder);
    panel->setObjectName(Direcciones::CommunicateList(page).Panel);
    layout->addWidget(panel, 1);
    panels_[static_cast<std::size_t>(page)] = panel;
    return holder;
}

void TFormContactar::BuildPages() {
    auto* root = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    root->addWidget(PageControl, 1);

    auto subPages = [this](const char* name, QWidget* general, QWidget* personal) {
        auto* tabs = new QTabWidget;
        tabs->setObjectName(name);
        tabs->addTab(general, "General");
        tabs->addTab(personal, "Personal");
        // Connected after the tabs are added, because the first added tab already changes the
        // current index and the handler needs widgets that do not exist yet.
        connect(tabs, &QTabWidget::currentChanged, this, [this] {
            FocusActiveGrid();
            UpdateActionButton();
        });
        return tabs;
    };
    pcTelefonos = subPages("pcTelefonos", BuildPhonesPage(false), BuildPhonesPage(true));
    pcEmails = subPages("pcEmails", BuildAddressPage(true, false), BuildAddressPage(true, true));
    pcWebs = subPages("pcWebs", BuildAddressPage(false, false), BuildAddressPage(false, true));
    // VisiblePage reads these tab positions as numbers, so a tab moved or inserted here has to be
    // followed there.
    PageControl->addTab(pcTelefonos, "Teléfonos");
    PageControl->addTab(pcEmails, "Correo electrónico");
    PageControl->addTab(pcWebs, "Páginas web");
    PageControl->addTab(ListPage(6, "Contactos de la empresa"), "Contactos");
    PageControl->addTab(ListPage(7, "Direcciones con clave de acceso del contacto"), "Direcciones con clave");
    const ui::ImageList& pictures = EditPictures();
    // One picture for each tab, in tab order; the loop runs over the tabs, so a new tab needs an
    // entry here.
    const int pagePictures[] = {epPhone, epMail, epWeb, epContacts, epKeys};
    for (int page = 0; page < PageControl->count(); ++page) PageControl->setTabIcon(page, pictures.Icon(pagePictures[page]));
    setWindowIcon(pictures.Icon(epEdit));
    // For the same reason as with the inner tabs, this waits until the pages are in place: the
    // accept button is created further down.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        FocusActiveGrid();
        UpdateActionButton();
    });

    // The search goes by object name through the children of the window, so it works only now that
    // the tabs have taken in the pages. A name spelt differently would leave the pointer null.
    edTelefono = findChild<TDBEdit*>("edTelefono");
    edExtTfno1 = findChild<TDBEdit*>("edExtTfno1");
    edTelefono2 = findChild<TDBEdit*>("edTelefono2");
    edExtTfno2 = findChild<TDBEdit*>("edExtTfno2");
    edFax = findChild<TDBEdit*>("edFax");
    edMovil = findChild<TDBEdit*>("edMovil");
    edTfno1Pers = findChild<TDBEdit*>("edTfno1Pers");
    edTfno2Pers = findChild<TDBEdit*>("edTfno2Pers");
    edFaxPers = findChild<TDBEdit*>("edFaxPers");
    edMovilPers = findChild<TDBEdit*>("edMovilPers");
    edEmailPpal = findChild<TDBEdit*>("edEmailPpal");
    edEmailPpalPers = findChild<TDBEdit*>("edEmailPpalPers");
    edWebPpal = findChild<TDBEdit*>("edWebPpal");
    edWebPpalPers = findChild<TDBEdit*>("edWebPpalPers");
    BtnTfno1 = findChild<QToolButton*>("BtnTfno1");
    BtnTfno2 = findChild<QToolButton*>("BtnTfno2");
    BtnFax = findChild<QToolButton*>("BtnFax");
    BtnMovil = findChild<QToolButton*>("BtnMovil");
    BtnTfno1Pers = findChild<QToolButton*>("BtnTfno1Pers");
    BtnTfno2Pers = findChild<QToolButton*>("BtnTfno2Pers");
    BtnFaxPers = findChild<QToolButton*>("BtnFaxPers");
    BtnMovilPers = findChild<QToolButton*>("BtnMovilPers");
    BtnEmailPpal = findChild<QToolButton*>("BtnEmailPpal");
    BtnEmailPpalPers = findChild<QToolButton*>("BtnEmailPpalPers");
    BtnWebPpal = findChild<QToolButton*>("BtnWebPpal");
    BtnWebPpalPers = findChild<QToolButton*>("BtnWebPpalPers");

    // The filter follows the focus into and out of each edit, and the button is worked out again
    // when an edit is finished.
    for (TDBEdit* edit : edits_) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::editingFinished, this, [this] { UpdateActionButton(); });
    }

    auto* bottom = new QHBoxLayout;
    root->addLayout(bottom);
    chbCerrar = new QCheckBox("Ce&rrar", this);
    chbCerrar->setObjectName("chbCerrar");
    chbCerrar->setChecked(true);
    chbCerrar->setToolTip("Cerrar el diálogo después de comunicar con el contacto");
    BtnAceptar = new QPushButton(this);
    BtnAceptar->setObjectName("BtnAceptar");
    // Enter presses this button, which is why eventFilter disables it while an edit has the focus
    // in mode 0.
    BtnAceptar->setDefault(true);
    BtnCancelar = new QPushButton("&Cancelar", this);
    BtnCancelar->setObjectName("BtnCancelar");
    BtnCancelar->setToolTip("Cerrar el diálogo sin comunicar con el contacto");
    // Never shown. It runs the row's action through the same handler as the accept button, which
    // tells the two apart by their sender.
    BtnOculto = new QToolButton(this);
    BtnOculto->setObjectName("BtnOculto");
    BtnOculto->hide();
    bottom->addWidget(chbCerrar);
    bottom->addStretch(1);
    bottom->addWidget(BtnAceptar);
    bottom->addWidget(BtnCancelar);
    bottom->addStretch(1);
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(BtnAceptar); });
    connect(BtnOculto, &QToolButton::clicked, this, [this] { BtnAceptarClick(BtnOculto); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    // Comes last, when the labels exist and those with a buddy can take its name.
    NameLabels(*this);
}

// Needs the panels of BuildPages, and BtnOculto for the commands. Each list takes its definition,
// its stored layout and its page number from the same index.
void TFormContactar::CreateLists() {
    for (int page = 0; page < 8; ++page) {
        const Direcciones::TContactList& list = Direcciones::CommunicateList(page);
        tGridMemo::TOptions options = ListOptions(list, communication_, LayoutOf(page));
        options.OnChange = [this](QObject*) { UpdateActionButton(); };
        // The dialog's one command: its action, run by the hidden button.
        const std::vector<int> commandColumns =
            page == kCompanyContactsPage ? std::vector<int>{3, 5, 6} : std::vector<int>{list.KeyColumn};
        // The company list has commands on columns 3, 5 and 6, the others on their key column.
        // Column numbers start at 1, so column 5 is element 4 of Columns.
        for (int column : commandColumns) {
            const auto& c = list.Columns[static_cast<std::size_t>(column - 1)];
            // The column's action decides first; what is neither mail nor web is a call, and
            // column 5 is then the mobile phone. Page 7 has its own web hint for addresses with a
            // password.
            const char* hint = c.Action == TListAction::Mail ? Direcciones::kHintMail
                               : c.Action == TListAction::Web
                                   ? (page == 7 ? Direcciones::kHintProtectedWeb : Direcciones::kHintWeb)
                               : column == 5 ? Direcciones::kHintCallMobile
                                             : Direcciones::kHintCall;
            // Only carries the hint, the icon and the click for the grid's command. Whichever
            // column it belongs to, the click ends in ActOnRow, where RowAction chooses what to do
            // with the row.
            auto* button = new QToolButton(this);
            button->hide();
            button->setToolTip(Q(hint));
            button->setIcon(EditPictures().Icon(Direcciones::HintPicture(hint)));
            connect(button, &QToolButton::clicked, BtnOculto, &QToolButton::click);
            options.ExtraCommands.push_back({column, button});
        }
        // The options are moved away here, so nothing may read them afterwards.
        lists_[static_cast<std::size_t>(page)] = std::make_unique<tGridMemo>(
            panels_[static_cast<std::size_t>(page)], dataSet_, list.Field, list.ColumnCount(), std::move(options));
    }
}

// Gives null for a page out of range and also while the lists have not been created, so callers
// have to check.
tGridMemo* TFormContactar::List(int page) const {
    return page >= 0 && page < 8 ? lists_[static_cast<std::size_t>(page)].get() : nullptr;
}

// Translates the tabs into the page number: the web tab with its personal page open gives 4 + 1 =
// 5. Hiding the company tab does not shift the others, so the last one stays at index 4 and gives
// 7.
int TFormContactar::VisiblePage() const {
    switch (PageControl->currentIndex()) {
        case 0: return pcTelefonos->currentIndex();
        case 1: return 2 + pcEmails->currentIndex();
        case 2: return 4 + pcWebs->currentIndex();
        case 3: return 6;
        default: return 7;
    }
}

std::string TFormContactar::ContactName() const {
    const TField* name = dataSet_.FindField("NOMBRE");
    return name ? name->AsString() : std::string();
}

// The order counts: the lists must exist before a tab changes, as each change asks for the visible
// list. The field values are noted before the user can type, and the focus and the button come
// last, once the final page is open.
void TFormContactar::FormShow() {
    if (!lists_[0]) CreateLists();
    const bool communicating = mode_ == 0;
    // Communicating is possible in modes 0 to 2; from 3 up these buttons are disabled.
    for (QToolButton* button : {BtnTfno1, BtnTfno2, BtnFax, BtnMovil, BtnTfno1Pers, BtnTfno2Pers, BtnFaxPers,
                                BtnMovilPers, BtnEmailPpal, BtnEmailPpalPers, BtnWebPpal, BtnWebPpalPers})
        button->setEnabled(mode_ < 3);
    UtilSistema::ColorContainerEdits(this, communicating ? 0 : 1);
    chbCerrar->setVisible(communicating);
    setWindowTitle(Q((communicating ? "Communiquer avec : " : "Éditer les données du contact de : ") + ContactName()));
    for (QTabWidget* tabs : {pcTelefonos, pcEmails, pcWebs}) tabs->setCurrentIndex(0);
    const TField* type = dataSet_.FindField("pTipoContacto");
    // A null type is ruled out before its number is read, since company is 0 and an unset type
    // could otherwise pass for one.
    const bool company = type != nullptr && !type->IsNull() && type->AsInteger() == kCompanyType;
    PageControl->setTabVisible(3, company);
    // What the dialog found, for a cancel of an edit.
    savedFields_.clear();
    // Null fields are kept apart from those with text, so that a cancel gives back null and not an
    // empty string.
    nullFields_.clear();
    for (const char* field : kEditedFields) {
        const TField* f = dataSet_.FindField(field);
        // A field missing from the dataset is not noted, so RestoreFields will not look for it
        // either.
        if (f == nullptr) continue;
        if (f->IsNull())
            nullFields_.push_back(field);
        else
            savedFields_.emplace_back(field, f->AsString());
    }
    // The tab depends on the requested page and on whether this is a company, so the page opened
    // may differ from the one asked for.
    const Direcciones::TCommunicatePage shown = Direcciones::CommunicatePage(page_, company);
    PageControl->setCurrentIndex(shown.Tab);
    if (shown.Tab == 0) pcTelefonos->setCurrentIndex(shown.Sub);
    if (shown.Tab == 1) pcEmails->setCurrentIndex(shown.Sub);
    if (shown.Tab == 2) pcWebs->setCurrentIndex(shown.Sub);
    // The row id belongs to the list of the requested page; if another page was opened it would
    // mean nothing there. A negative id asks for no row.
    if (rowId_ >= 0 && shown.Number == page_) List(shown.Number)->LocateRow(rowId_);
    Comun::RestoreFormPlacement(*this, Comun::Options().CommunicatePlacement, true);
    // With the option for window positions off, a wide screen gets the default width of 750 and
    // the height stays as it is.
    const bool wideMonitor = Direcciones::ListsLiveWithTheWindow(ui::CurrentScreens().Primary().width());
    if (!Comun::Options().chbPosicionVentanas && wideMonitor)
        resize(kDefaultWidth, height());
    FocusActiveGrid();
    UpdateActionButton();
}

void TFormContactar::FocusActiveGrid() {
    if (tGridMemo* list = List(VisiblePage())) list->Form().DBGrid->setFocus();
}

// Collects the mode, the page, the focus and the current row, and leaves the decision to
// ActionButton. It has to run after anything that changes one of these: a tab change, a move of
// the focus or a change in a list.
void TFormContactar::UpdateActionButton() {
    const int page = VisiblePage();
    tGridMemo* list = List(page);
    Direcciones::TActionInputs in;
    in.Mode = mode_;
    in.Page = page;
    // The grid holds the dialog's focus (the dialog itself may not be the active window yet).
    in.GridFocused = list != nullptr && focusWidget() == list->Form().DBGrid;
    in.Rows = list != nullptr ? list->GetRecordCount() : 0;
    // Without a row there are no values to read, and the key, mobile and mail stay empty.
    if (in.Rows > 0) {
        in.Key = list->GetKeyColumnValue();
        if (page == kCompanyContactsPage) {
            in.Mobile = list->GetColumnValue(5);
            in.Email = list->GetColumnValue(6);
        }
    }
    const Direcciones::TActionButton button = Direcciones::ActionButton(in);
    BtnAceptar->setText(Q(button.Caption));
    BtnAceptar->setToolTip(Q(button.Hint));
    BtnAceptar->setEnabled(button.Enabled);
}

// Brings the typed text into the record's fields but does not post the record itself. The lists
// are used without a check, so they must have been created before.
void TFormContactar::CommitEdits() {
    for (TDBEdit* edit : edits_) edit->UpdateRecord();
    for (auto& list : lists_) {
        // The row being edited has to enter the grid first; saved the other way round, the memo
        // would lack its last change.
        list->Form().PostRow();
        list->SaveToMemo();
    }
}

// Does nothing unless the record is being edited or inserted, since its fields cannot be written
// otherwise.
void TFormContactar::RestoreFields() {
    if (dataSet_.State() != dsEdit && dataSet_.State() != dsInsert) return;
    // Only a field typed in is put back, so that a dialog cancelled untouched changes nothing.
    for (const auto& [field, value] : savedFields_) {
        TField* f = dataSet_.FieldByName(field);
        // A field that was emptied to null is also put back, even if its former text was the empty
        // string; the text comparison alone would not notice it.
        if (f->IsNull() || f->AsString() != value) f->SetAsString(value);
    }
    for (const std::string& field : nullFields_)
        if (!dataSet_.FieldByName(field)->IsNull()) dataSet_.FieldByName(field)->Clear();
}

void TFormContactar::Dial(const std::string& number) {
    // Without a dialler nothing is dialled, and the callers go on as after a call.
    if (communication_.Dialler != nullptr) Comun::DialPhone(*communication_.Dialler, ContactName(), number);
}

void TFormContactar::OpenAddress(const std::string& text, bool mail) {
    if (communication_.Addresses == nullptr) return;
    if (mail)
        communication_.Addresses->OpenMail(text);
    else
        communication_.Addresses->OpenWeb(text);
}

// The box for closing is visible only in mode 0, so when editing, the dialog stays open and the
// focus returns to the edit used. Before closing, the edits are committed, because accepting does
// not do so by itself.
void TFormContactar::AfterCommunicating(QWidget* focusBack) {
    if (chbCerrar->isVisible() && chbCerrar->isChecked()) {
        CommitEdits();
        accept();
        return;
    }
    if (focusBack) focusBack->setFocus();
}

void TFormContactar::ActOnRow() {
    const int page = VisiblePage();
    tGridMemo* list = List(page);
    if (list == nullptr || list->GetRecordCount() == 0) return;
    // The mobile and mail columns exist for this purpose only in the company list; the other pages
    // pass empty texts and act on their key.
    const Direcciones::TRowAction action = Direcciones::RowAction(
        page, list->GetKeyColumnValue(), page == kCompanyContactsPage ? list->GetColumnValue(5) : "",
        page == kCompanyContactsPage ? list->GetColumnValue(6) : "");
    switch (action.Action) {
        case TListAction::Dial: Dial(action.Value); break;
        case TListAction::Mail: OpenAddress(action.Value, true); break;
        case TListAction::Web: OpenAddress(action.Value, false); break;
        case TListAction::None: break;
    }
}

// Commits first, so that the action sees the row as typed. In mode 0 either button acts on the row
// and closes if the box is ticked. When editing, the accept button only accepts, while the hidden
// one acts on the row and leaves the dialog open.
void TFormContactar::BtnAceptarClick(QObject* sender) {
    CommitEdits();
    if (chbCerrar->isVisible() || sender != BtnAceptar) {
        ActOnRow();
        if (chbCerrar->isVisible() && chbCerrar->isChecked()) {
            accept();
            return;
        }
        FocusActiveGrid();
        return;
    }
    accept();
}

bool TFormContactar::eventFilter(QObject* watched, QEvent* event) {
    // While an edit has the focus, Enter belongs to it, not to the list's action.
    if (event->type() == QEvent::FocusIn && mode_ == 0) BtnAceptar->setEnabled(false);
    // Leaving an edit works the button out again, which undoes the disabling done on entering it.
    if (event->type() == QEvent::FocusOut) UpdateActionButton();
    // The event is passed on, so the edit still handles its own focus change.
    return tFormBase::eventFilter(watched, event);
}

tGridMemo::TOptions ListOptions(const Direcciones::TContactList& list, const TContactCommunication& communication,
                                TGridColumnsLayout* layout) {
    tGridMemo::TOptions options;
    // Titles and widths are filled in step, one of each per column, so that a position means the
    // same column in both.
    for (const auto& column : list.Columns) {
        options.Titles.push_back(column.Title);
        options.WidthPercents.push_back(column.WidthPercent);
    }
    options.ProtectedColumns = list.ProtectedColumns();
    options.KeyColumn = list.KeyColumn;
    options.Permission = communication.ConfirmConfidentialAccess;
    // The font is passed by its address in the option record, not as a copy made here.
    options.FontRecord = &Comun::Options().edFontEdicion;
    options.Layout = layout;
    return options;
}

// Gives a name to every label that has none; existing names stay, so a second call changes
// nothing. The label of edFax becomes LbledFax, for example.
void NameLabels(QWidget& form) {
    for (QLabel* label : form.findChildren<QLabel*>()) {
        if (!label->objectName().isEmpty()) continue;
        if (QWidget* buddy = label->buddy(); buddy != nullptr && !buddy->objectName().isEmpty()) {
            label->setObjectName("Lbl" + buddy->objectName());
            continue;
        }
        // Named after the letters of its design text, which stay put when the layout moves.
        QString name = QStringLiteral("Lbl");
        // Accented letters, spaces and signs are dropped, so "Teléfonos del contacto" gives
        // LblTelfonosdelcontacto. The limit of 44 includes the three letters of the prefix, which
        // leaves 41 for the text.
        for (QChar c : label->text())
            if (c.unicode() < 0x80 && c.isLetterOrNumber() && name.size() < 44) name += c;
        label->setObjectName(name);
    }
}

// Runs the dialog until it is closed and returns its modal result; the dialog itself is released
// on return.
int MostrarContactar(QWidget* owner, TDataSource& source, const TContactCommunication& communication, int mode,
                     int page, int rowId) {
    auto dialog = MakeForm<TFormContactar>(owner, source, communication, mode, page, rowId);
    return ui::CurrentDialogs().ExecModal(*dialog);
}

}  // namespace vesora
