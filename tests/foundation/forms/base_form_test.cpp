// The base form: fitting to the monitor, the help context, the appearance
// applied before the form's own show handler, drop-down rows, the wrapped
// close handler, and the translation of each kind of component.
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "forms_test.h"
#include "foundation/forms/base_form.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/radio_group.h"

namespace vesora {

// A form with one component of each kind the base form treats apart.
class TFormPrueba : public tFormBase {
    Q_OBJECT
    Q_PROPERTY(QString Titulo MEMBER titulo)
public:
    // Builds the components in code and parents them to the form, which deletes them with itself.
    // The object names are not decoration: a translation row finds its component by class name and
    // object name, so renaming one here breaks the rows in the tests below.
    explicit TFormPrueba(QWidget* owner = nullptr) : tFormBase(owner) {
        setObjectName(QStringLiteral("FormPrueba"));
        setWindowTitle(QStringLiteral("Prueba"));
        auto* layout = new QVBoxLayout(this);
        BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
        BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
        EditNombre = new QLineEdit(this);
        EditNombre->setObjectName(QStringLiteral("EditNombre"));
        CbPaises = new QComboBox(this);
        CbPaises->setObjectName(QStringLiteral("CbPaises"));
        CbPaises->addItems({QStringLiteral("Espa\u00F1a"), QStringLiteral("Francia")});
        // The starting counts of 8 and 30 lie on either side of the 20 rows the appearance test
        // asks for, so one list has to grow and the other has to stay.
        CbPaises->setMaxVisibleItems(8);
        CbLargo = new QComboBox(this);
        CbLargo->setObjectName(QStringLiteral("CbLargo"));
        CbLargo->setMaxVisibleItems(30);
        RgModo = new TRadioGroup(this);
        RgModo->setObjectName(QStringLiteral("RgModo"));
        RgModo->SetItems({QStringLiteral("Uno"), QStringLiteral("Dos")});
        GbOpciones = new QGroupBox(QStringLiteral("Opciones"), this);
        GbOpciones->setObjectName(QStringLiteral("GbOpciones"));
        auto* options = new QVBoxLayout(GbOpciones);
        // The buttons carry no object names, so a translation can reach them only through the
        // group, line by line. There must be four of them for the four-line row to fit and the
        // three-line row to be refused.
        for (const char* text : {"A", "B", "C", "D"}) options->addWidget(new QRadioButton(QString::fromUtf8(text), GbOpciones));
        AccGuardar = new QAction(QStringLiteral("Guardar"), this);
        AccGuardar->setObjectName(QStringLiteral("AccGuardar"));
        BtnGuardar = new QToolButton(this);
        BtnGuardar->setObjectName(QStringLiteral("BtnGuardar"));
        // The tool button takes its text from its default action and follows it, which is why
        // translating AccGuardar also changes BtnGuardar.
        BtnGuardar->setDefaultAction(AccGuardar);
        Grid = new QTableView(this);
        Grid->setObjectName(QStringLiteral("Grid"));
        // setModel takes no ownership, so the model is parented to the grid. It needs at least
        // three columns for the test that moves column 0 to position 2.
        auto* model = new QStandardItemModel(2, 3, Grid);
        Grid->setModel(model);
        for (QWidget* w : std::initializer_list<QWidget*>{BtnAceptar, EditNombre, CbPaises, CbLargo, RgModo, GbOpciones,
                                                           BtnGuardar, Grid})
            layout->addWidget(w);
        resize(760, 560);
        // Records the edit's font at the moment the form's own handler runs. Reading the font
        // after show() would not tell whether the look came before or after the handler.
        OnShow = [this] {
            ++shows;
            familyAtOwnShow = EditNombre->font().family();
        };
        // Counts the calls, refused ones included, and answers with whatever closeAction holds at
        // that moment, so a test can change the answer between two closes.
        OnClose = [this](TCloseAction& action) {
            ++closes;
            action = closeAction;
        };
    }

    QPushButton* BtnAceptar;
    QLineEdit* EditNombre;
    QComboBox* CbPaises;
    QComboBox* CbLargo;
    TRadioGroup* RgModo;
    QGroupBox* GbOpciones;
    QAction* AccGuardar;
    QToolButton* BtnGuardar;
    QTableView* Grid;
    // Stays empty unless something writes the Titulo property; the translation test relies on that
    // to show that a row naming the form itself does not set properties.
    QString titulo;
    int shows = 0;
    int closes = 0;
    QString familyAtOwnShow;
    TCloseAction closeAction = caHide;
};

// The main window: never scaled down.
class TFormPrincipal : public tFormBase {
    Q_OBJECT
public:
    // The size is that of TFormPrueba, so on the same small monitor the two results differ because
    // this one is the main window, not because of its measures.
    TFormPrincipal() {
        setObjectName(QStringLiteral("FormPrincipal"));
        resize(760, 560);
    }
};

namespace {

using testing::FormsTest;
using ui::testing::Fakes;

class BaseForm : public FormsTest {};

TEST_F(BaseForm, FormsAreFittedToTheirMonitor) {
    // In the first row the width exceeds the monitor by 120 of 640, or 18.75 percent, rounded to
    // 19; the scale is 81, and 760 x 0.81 = 615.6 gives 616, 560 x 0.81 = 453.6 gives 454. On the
    // 1024 by 768 monitor nothing is scaled: a side larger than the monitor is cut to nine tenths
    // of it, so 1100 becomes 922, while a height of 700 stays although it is above 691.2.
    struct Case {
        int width, height, monitorWidth, monitorHeight;
        bool main;
        TFormFit expected;
    } cases[] = {
        {760, 560, 640, 480, false, {616, 454, 81}},   // 100 - round(18.75)
        {760, 560, 640, 480, true, {760, 560, 100}},   // the main window keeps its size
        {1100, 700, 1024, 768, false, {922, 700, 100}},  // 921.6 rounds to 922
        {900, 600, 1024, 768, false, {900, 600, 100}},
        {800, 900, 1024, 768, false, {800, 691, 100}},   // 691.2
        {500, 400, 640, 480, false, {500, 400, 100}},
    };
    for (const Case& c : cases) {
        const TFormFit fit = FitFormToMonitor(c.width, c.height, c.monitorWidth, c.monitorHeight, c.main);
        EXPECT_EQ(fit.Width, c.expected.Width) << c.width << "x" << c.height;
        EXPECT_EQ(fit.Height, c.expected.Height) << c.width << "x" << c.height;
        EXPECT_EQ(fit.ScalePercent, c.expected.ScalePercent) << c.width << "x" << c.height;
    }

    // The monitor must be replaced before MakeForm, because the form has already been fitted when
    // MakeForm returns.
    Fakes().Screens.SetMonitors({QRect(0, 0, 640, 480)});
    auto form = MakeForm<TFormPrueba>();
    EXPECT_EQ(form->ScalePercent(), 81);
    EXPECT_EQ(form->size(), QSize(616, 454));
    auto main = MakeForm<TFormPrincipal>();
    EXPECT_EQ(main->ScalePercent(), 100);
    EXPECT_EQ(main->size(), QSize(760, 560));
}

TEST_F(BaseForm, CreationSetsTheHelpContextAndLocksTheGridOrder) {
    auto form = MakeForm<TFormPrueba>();
    EXPECT_EQ(form->HelpContext, 10);
    EXPECT_TRUE(form->Created());
    form->Grid->horizontalHeader()->setSectionsMovable(true);
    form->Grid->horizontalHeader()->moveSection(0, 2);  // as a drag does
    // logicalIndex gives the column shown at a visual position. Had the move been left in place,
    // position 0 would show column 1 and position 2 would show column 0.
    EXPECT_EQ(form->Grid->horizontalHeader()->logicalIndex(0), 0) << "a dragged column goes back";
    EXPECT_EQ(form->Grid->horizontalHeader()->logicalIndex(2), 2);
}

TEST_F(BaseForm, TheAppearanceIsAppliedBeforeTheFormsOwnShowHandler) {
    // This is a reference to the settings shared by the forms, so the changes below reach the form
    // at its next show with no further call. FormsTest resets them before and after the test.
    auto& appearance = UtilSistema::FormAppearance();
    auto form = MakeForm<TFormPrueba>();
    form->show();
    EXPECT_EQ(form->shows, 1);
    EXPECT_NE(form->familyAtOwnShow, QStringLiteral("DejaVu Serif")) << "no fonts before the options are applied";
    EXPECT_EQ(form->CbPaises->maxVisibleItems(), 8);
    EXPECT_TRUE(TControlEvents::Of(form->Grid).OnDrawColumnCell) << "grids always get the selection drawing";
    EXPECT_TRUE(form->fMostrado);
    // The form has to be hidden first: show() on a visible form brings no new show event, and the
    // look is taken as the form shows.
    form->hide();

    appearance.AparienciaActiva = true;
    appearance.FontEdicion = UtilSistema::MakeFontRecord("DejaVu Serif", 11, fsBold, 0x000080, 1);
    appearance.FilasDesplegables = 20;
    form->show();
    EXPECT_EQ(form->familyAtOwnShow, QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(form->EditNombre->font().bold());
    // The setting can only raise a list: 8 rows become 20, while 30 rows stay 30.
    EXPECT_EQ(form->CbPaises->maxVisibleItems(), 20);
    EXPECT_EQ(form->CbLargo->maxVisibleItems(), 30) << "a longer list keeps its rows";
    form->hide();

    appearance.FilasDesplegables = 7;
    // The previous show left the list at 20 rows, so it is put back to 8 to meet a setting of 7
    // from just above.
    form->CbPaises->setMaxVisibleItems(8);
    form->show();
    EXPECT_EQ(form->CbPaises->maxVisibleItems(), 8);
}

// A form that applies its look itself as it first shows (a module window,
// once its start page is known) gets it once there, and from the base at
// every later show.
TEST_F(BaseForm, AFormThatAppliesItsOwnFirstLookGetsItOnceAtEachShow) {
    // A local class cannot carry Q_OBJECT, so its meta-object, and with it the class name, is
    // still that of TFormPrueba.
    struct TFormOwnLook : TFormPrueba {
        void ApplyAppearance() override {
            tFormBase::ApplyAppearance();
            ++looks;
        }
        int looks = 0;
    };
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own first look" : "the base's look");
        auto form = MakeForm<TFormOwnLook>();
        // Set before the first show, the flag makes the base leave that show to the form. If the
        // base applied the look as well, the count after the explicit call would be 2 instead of
        // 1.
        form->fAparienciaAlMostrar = own;
        form->show();
        if (own) form->ApplyAppearance();  // the form's own first show
        EXPECT_EQ(form->looks, 1);
        form->hide();
        form->show();
        EXPECT_EQ(form->looks, 2) << "a later show takes the options as they stand";
    }
}

TEST_F(BaseForm, AModalFormStaysAboveATopmostWindowWhileTheMainWindowIsAway) {
    TFormPrincipal main;
    SetApplicationMainForm(&main);
    QWidget topmost;
    topmost.setWindowFlag(Qt::WindowStaysOnTopHint);
    topmost.show();
    enum TMain { Hidden, Minimized, Shown };
    struct Case {
        TMain mainState;
        bool modal;
        bool onTop;
    } cases[] = {
        {Hidden, true, true}, {Minimized, true, true}, {Shown, true, false}, {Hidden, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "main " << c.mainState << (c.modal ? " modal" : " modeless"));
        // Each round starts from a hidden main window, so the state left by the round before does
        // not carry over; the Hidden cases need nothing more.
        main.hide();
        if (c.mainState == Minimized) main.showMinimized();
        if (c.mainState == Shown) main.showNormal();
        QApplication::setActiveWindow(&topmost);
        auto form = MakeForm<TFormPrueba>();
        form->setModal(c.modal);
        form->show();
        // The flag needs both conditions: a modal form and a main window that is hidden or
        // minimized. With the main window shown, or with a modeless form, it stays off.
        EXPECT_EQ(bool(form->windowFlags() & Qt::WindowStaysOnTopHint), c.onTop);
        // Qt hides a widget when its window flags are changed, so a form that gets the flag must
        // also end up visible.
        EXPECT_TRUE(form->isVisible());
    }
    // main lives on the stack, so the application's pointer to it is cleared before it is
    // destroyed.
    SetApplicationMainForm(nullptr);
}

TEST_F(BaseForm, TheCloseHandlerCanKeepTheFormOpen) {
    auto form = MakeForm<TFormPrueba>();
    form->show();
    form->closeAction = caNone;
    EXPECT_FALSE(form->CloseForm());
    EXPECT_TRUE(form->isVisible());
    form->closeAction = caHide;
    EXPECT_TRUE(form->CloseForm());
    // Both attempts ran the handler, the one it refused with caNone and the one it let through.
    EXPECT_EQ(form->closes, 2);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    bool allowed = false;
    // The lambda holds allowed by reference, so setting the variable later changes the answer
    // without assigning the handler again.
    form->OnCloseQuery = [&](bool& canClose) { canClose = allowed; };
    form->show();
    // accept() passes the same close query as CloseForm; a refusal leaves the form visible and
    // stops before OnClose, so closes stays at 2.
    form->accept();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->closes, 2) << "a refused close query runs no close handler";
    allowed = true;
    form->accept();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(BaseForm, EachKindOfComponentTakesItsTexts) {
    // A row holds the form's class, the component, the property and the text. An Items text
    // carries one item per line.
    UseTexts({
        {"TFormPrueba", "BtnAceptar", "Caption", "&Valider"},
        {"TFormPrueba", "BtnAceptar", "Hint", "Valider la fiche"},
        {"TFormPrueba", "EditNombre", "Hint", "Nom"},
        {"TFormPrueba", "CbPaises", "Items", "Espagne\nFrance\nItalie"},
        {"TFormPrueba", "CbPaises", "Caption", "ignor\u00E9"},
        {"TFormPrueba", "RgModo", "Caption", "Mode"},
        {"TFormPrueba", "RgModo", "Items", "Un\nDeux\nTrois"},
        {"TFormPrueba", "GbOpciones", "Items", "Un\nDeux\nTrois\nQuatre"},
        {"TFormPrueba", "GbOpciones", "Items", "a\nb\nc"},
        {"TFormPrueba", "AccGuardar", "Caption", "Enregistrer"},
        {"TFormPrueba", "BtnGuardar", "Caption", "ignor\u00E9 aussi"},
        {"TFormPrueba", "FormPrueba", "Titulo", "sans effet"},
        {"TFormPrueba", "FormPrueba", "FormCaption", "Essai"},
    });
    // The box must be announced before MakeForm, since the translation runs during creation. It
    // comes from the three-line row for the group of four buttons.
    Dialogs().Expect("N\u00FAmero de campos no coincide en tcxRadioGroup GbOpciones");
    auto form = MakeForm<TFormPrueba>();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Essai"));
    EXPECT_EQ(form->BtnAceptar->text(), QStringLiteral("&Valider"));
    EXPECT_EQ(form->BtnAceptar->toolTip(), QStringLiteral("Valider la fiche"));
    EXPECT_EQ(form->EditNombre->toolTip(), QStringLiteral("Nom"));
    // The combo starts with two countries, so a count of three shows that the row replaces the
    // whole list rather than renaming the items already there.
    ASSERT_EQ(form->CbPaises->count(), 3);
    EXPECT_EQ(form->CbPaises->itemText(2), QStringLiteral("Italie"));
    EXPECT_EQ(form->RgModo->title(), QStringLiteral("Mode"));
    // A TRadioGroup takes a list of another length and goes from two items to three, whereas
    // GbOpciones has fixed buttons and its lines must match them in number.
    EXPECT_EQ(form->RgModo->Items(), (QStringList{"Un", "Deux", "Trois"}));
    QStringList options;
    for (QRadioButton* button : form->GbOpciones->findChildren<QRadioButton*>()) options << button->text();
    // The row with a, b and c comes after the four-line one, so if it had written even its first
    // lines they would show here.
    EXPECT_EQ(options, (QStringList{"Un", "Deux", "Trois", "Quatre"}))
        << "four lines name the four buttons; three lines change none";
    EXPECT_EQ(form->AccGuardar->text(), QStringLiteral("Enregistrer"));
    EXPECT_EQ(form->BtnGuardar->text(), QStringLiteral("Enregistrer")) << "the action's row names the button";
    EXPECT_TRUE(form->fTraducido);
    EXPECT_TRUE(form->titulo.isEmpty()) << "a row naming the form itself only sets its caption";
}

TEST_F(BaseForm, AFormThatOptsOutKeepsItsDesignTexts) {
    UseTexts({{"TFormPrueba", "BtnAceptar", "Caption", "&Valider"}});
    // Built directly rather than with MakeForm, so that the flag can be set before FinishCreation
    // runs the translation.
    TFormPrueba form;
    form.fIgnorarIdioma = true;
    form.FinishCreation();
    EXPECT_EQ(form.BtnAceptar->text(), QStringLiteral("&Aceptar"));
    EXPECT_FALSE(form.fTraducido);

    // Neither MakeForm nor FinishCreation is called for this form. It uses the same table as the
    // one above, which shows that opting out concerns a single form.
    TFormPrueba shown;
    shown.show();  // creation steps run as the form is first polished
    EXPECT_TRUE(shown.Created());
    EXPECT_EQ(shown.BtnAceptar->text(), QStringLiteral("&Valider"));
}

}  // namespace
}  // namespace vesora

#include "base_form_test.moc"
