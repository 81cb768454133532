// The calculator dialog.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "controls/fm_calculadora.h"
#include "foundation/calculator_currency.h"
#include "foundation/options/option_record.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

// Column lefts of the button grid: memory, constant, digits, functions.
constexpr int kColumns[10] = {6, 37, 71, 102, 136, 167, 198, 229, 263, 294};
// Neighbouring columns of a group are 31 apart, which leaves 3 pixels between buttons. Row 4, the
// last one used, starts at 62 + 4 * 34 = 198 and ends at 228, inside the dialog's fixed height of
// 241.
constexpr int kButtonWidth = 28;
constexpr int kButtonHeight = 30;
constexpr int kFirstRow = 62;
constexpr int kRowStep = 34;

QLabel* MakePanel(QWidget* parent, const char* name, const QRect& geometry, const QString& family, int pixelSize,
                  const QColor& text, const QColor& back, Qt::Alignment alignment) {
    auto* panel = new QLabel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(geometry);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    // Without this the label would not paint the Window colour set in the palette below.
    panel->setAutoFillBackground(true);
    panel->setMargin(2);
    QFont font(family);
    // The size is given in pixels because the panels have fixed pixel geometry; a point size would
    // change with the screen's resolution.
    font.setPixelSize(pixelSize);
    font.setBold(true);
    panel->setFont(font);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Window, back);
    panel->setPalette(palette);
    return panel;
}

std::string LocaleDecimalSeparator() { return QLocale().decimalPoint().toStdString(); }

}  // namespace

// All widgets are children of the dialog, which deletes them. The buttons take no focus, so it
// stays on PnlDisplay, and a label leaves the keys it does not use to its parent, where
// keyPressEvent handles them.
TFmCalculadora::TFmCalculadora(QWidget* owner) : tFormBase(owner), engine_(LocaleDecimalSeparator()) {
    setObjectName(QStringLiteral("FmCalculadora"));
    setWindowTitle(QStringLiteral("Calculadora"));
    setFixedSize(335, 241);

    const QColor navy(0, 0, 128);
    const QColor display = ui::ColorValueToQColor(14811135);
    const QColor trail = ui::ColorValueToQColor(14802909);
    const QColor indicator = ui::ColorValueToQColor(14084587);
    const QString courier = QStringLiteral("Courier New");
    const QString arial = QStringLiteral("Arial");
    PnlDisplay = MakePanel(this, "PnlDisplay", QRect(6, 6, 323, 30), courier, 15, navy, display, Qt::AlignRight);
    PnlDisplay->setToolTip(QStringLiteral("Resultado"));
    PnlDisplay->setFocusPolicy(Qt::StrongFocus);
    // With this policy the label emits customContextMenuRequested, connected below to open
    // PopupMenu, instead of handling the menu event itself.
    PnlDisplay->setContextMenuPolicy(Qt::CustomContextMenu);
    PnlOperando1 = MakePanel(this, "PnlOperando1", QRect(6, 40, 116, 20), courier, 12, Qt::black, trail, Qt::AlignRight);
    PnlOperando1->setToolTip(QStringLiteral("Primer operando"));
    PnlOperacion = MakePanel(this, "PnlOperacion", QRect(124, 40, 34, 20), arial, 12, Qt::black, trail, Qt::AlignCenter);
    PnlOperacion->setToolTip(QStringLiteral("Operación"));
    PnlOperando2 = MakePanel(this, "PnlOperando2", QRect(160, 40, 116, 20), courier, 12, Qt::black, trail, Qt::AlignRight);
    PnlOperando2->setToolTip(QStringLiteral("Segundo operando"));
    PnlOperacionNueva =
        MakePanel(this, "PnlOperacionNueva", QRect(278, 40, 21, 20), arial, 12, navy, display, Qt::AlignCenter);
    PnlMemoria = MakePanel(this, "PnlMemoria", QRect(301, 40, 13, 20), arial, 11, QColor(0, 128, 0), indicator,
                           Qt::AlignCenter);
    PnlConstante = MakePanel(this, "PnlConstante", QRect(316, 40, 13, 20), arial, 11, QColor(128, 0, 128), indicator,
                             Qt::AlignCenter);
    // The narrowest of these panels are 13 pixels wide, and the margin of 2 from MakePanel would
    // take 4 of them.
    for (QLabel* panel : {PnlOperando1, PnlOperacion, PnlOperando2, PnlOperacionNueva, PnlMemoria, PnlConstante}) {
        panel->setMargin(0);
    }

    using E = CalculatorEngine;
    AddButton("BtnMS", "MS", "Guardar el dato en memoria", 0, 0, &E::MemoryStore);
    AddButton("BtnMR", "MR", "Recuperar el valor de la memoria", 1, 0, &E::MemoryRecall);
    AddButton("BtnMC", "MC", "Borrar la memoria", 0, 1, &E::MemoryClear);
    AddButton("BtnMSumar", "M+", "Sumar el dato a la memoria", 1, 1, &E::MemoryAdd);
    AddButton("BtnMRestar", "M–", "Restar el dato de la memoria", 0, 2, &E::MemorySubtract);
    AddButton("BtnMMultiplicar", "Mx", "Multiplicar el dato por la memoria", 1, 2, &E::MemoryMultiply);
    AddButton("BtnMDividir", "M/", "Dividir el dato entre la memoria", 0, 3, &E::MemoryDivide);
    AddButton("BtnKS", "KS", "Guardar el dato como constante", 2, 0, &E::ConstantStore);
    AddButton("BtnKR", "KR", "Recuperar el valor de la constante", 3, 0, &E::ConstantRecall);
    AddButton("BtnKC", "KC", "Borrar la constante", 2, 1, &E::ConstantClear);
    AddButton("BtnKSumar", "K+", "Sumar la constante al dato", 3, 1, &E::ConstantAdd);
    AddButton("BtnKRestar", "K–", "Restar la constante al dato", 2, 2, &E::ConstantSubtract);
    AddButton("BtnKMultiplicar", "Kx", "Multiplicar la constante por el dato", 3, 2, &E::ConstantMultiply);
    AddButton("BtnKDividir", "K/", "Dividir el dato entre la constante", 2, 3, &E::ConstantDivide);

    const char* digitRows[4] = {"789", "456", "123", "0"};
    for (int row = 0; row < 4; ++row) {
        // Each string ends at its zero character, so the last row gets a single button and leaves
        // columns 5 and 6 free for BtnPunto and BtnSigno. The digit 5 has row 1 and i 1: column 5,
        // left 167, top 62 + 34 = 96.
        for (int i = 0; digitRows[row][i]; ++i) {
            const char digit = digitRows[row][i];
            const std::string name = std::string("BtnNum") + digit;
            // EnterDigit takes an argument and so does not fit AddButton's action pointer. A null
            // action is passed and the click connected here, which means this handler has to call
            // Refresh itself; the operation buttons below work the same way.
            QToolButton* button = AddButton(name.c_str(), QString(QChar(digit)), "", 4 + i, row, nullptr);
            connect(button, &QToolButton::clicked, this, [this, digit] {
                engine_.EnterDigit(digit - '0');
                Refresh();
            });
        }
    }
    AddButton("BtnPunto", QStringLiteral("·"), "", 5, 3, &E::EnterDecimalSeparator);
    AddButton("BtnSigno", QStringLiteral("±"), "", 6, 3, &E::ChangeSign);
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
        int operation;
        int column;
        int row;
    } operations[] = {{"BtnDividir", "/", "Dividir", E::kDivide, 7, 0},
                      {"BtnMultiplicar", "x", "Multiplicar", E::kMultiply, 7, 1},
                      {"BtnRestar", "–", "Restar", E::kSubtract, 7, 2},
                      {"BtnSumar", "+", "Sumar", E::kAdd, 7, 3},
                      {"BtnPorcentaje", "%", "Porcentaje", E::kPercent, 9, 2}};
    for (const auto& op : operations) {
        QToolButton* button = AddButton(op.name, QString::fromUtf8(op.caption), op.hint, op.column, op.row, nullptr);
        // Copied so that the handler captures a plain value: the operations array is gone once the
        // constructor returns, long before a click.
        const int operation = op.operation;
        connect(button, &QToolButton::clicked, this, [this, operation] {
            engine_.ChooseOperation(operation);
            Refresh();
        });
    }
    AddButton("BtnBorrar", "CL", "Borrar el último dato", 8, 0, &E::ClearLastEntry);
    AddButton("BtnBorrarTodo", "CA", "Borrar todos los datos", 9, 0, &E::ClearAll);
    AddButton("BtnRetroceso", QStringLiteral("←"), "Borrar el último dígito", 8, 1, &E::DeleteLastCharacter);
    AddButton("BtnInverso", "1/x", "Inverso", 9, 1, &E::Reciprocal);
    AddButton("BtnRaizCuadrada", QStringLiteral("V¯"), "Raíz cuadrada", 8, 2, &E::SquareRoot);
    AddButton("BtnIgual", "=", "Calcular la operación", 8, 3, &E::Equals, 2);
    // The currency buttons start without caption and hint because Refresh fills both from the
    // engine, along with their enabled state.
    AddButton("BtnConvMonedaPropia", "", "", 0, 4, &E::ConvertToOwnCurrency, 2);
    AddButton("BtnConvMonedaDivisa", "", "", 2, 4, &E::ConvertToForeignCurrency, 2);

    BtnEnviar = new QPushButton(QStringLiteral("&Enviar"), this);
    BtnEnviar->setObjectName(QStringLiteral("BtnEnviar"));
    BtnEnviar->setToolTip(QStringLiteral("Enviar resultado al campo y salir"));
    BtnEnviar->setGeometry(kColumns[4], kFirstRow + 4 * kRowStep, kColumns[6] + kButtonWidth - kColumns[4],
                           kButtonHeight);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setToolTip(QStringLiteral("Cancelar los cálculos y salir"));
    BtnCancelar->setGeometry(kColumns[7], kFirstRow + 4 * kRowStep, kColumns[9] + kButtonWidth - kColumns[7],
                             kButtonHeight);
    for (QPushButton* button : {BtnEnviar, BtnCancelar}) {
        // A click on a button that takes focus would move it away from PnlDisplay.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
    }
    connect(BtnEnviar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    OpcCopiar = PopupMenu->addAction(QStringLiteral("&Copiar"));
    OpcCopiar->setObjectName(QStringLiteral("OpcCopiar"));
    OpcCopiar->setStatusTip(QStringLiteral("Copiar el resultado al portapapeles"));
    Pegar1 = PopupMenu->addAction(QStringLiteral("&Pegar"));
    Pegar1->setObjectName(QStringLiteral("Pegar1"));
    Pegar1->setStatusTip(QStringLiteral("Pegar el contenido del portapapeles en el campo resultado"));
    connect(OpcCopiar, &QAction::triggered, this, [this] { OpcCopiarClick(); });
    connect(Pegar1, &QAction::triggered, this, [this] { Pegar1Click(); });
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    connect(PnlDisplay, &QLabel::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(PnlDisplay->mapToGlobal(at)); });

    engine_.OnError = [](const std::string& message) {
        ui::CurrentDialogs().ShowMessageBox("", message, ui::kBoxError);
    };
    // The currency has to be set before Refresh, which asks the engine for the look of the
    // currency buttons. Refresh in turn needs every panel, both currency buttons and BtnEnviar to
    // exist, so it cannot move further up.
    engine_.SetCurrency(UtilSistema::CalculatorCurrencyInfo());
    Refresh();
    PnlDisplay->setFocus();
    OnShow = [this] { FormShow(); };
}

// Places a button on the grid, connects it when an action is given and files it under its name for
// Button. The column plus span must stay within the ten columns, hint must not be null as its
// first character is read, and a repeated name would replace the earlier entry in buttons_.
QToolButton* TFmCalculadora::AddButton(const char* name, const QString& caption, const char* hint, int column,
                                       int row, void (CalculatorEngine::*action)(), int span) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    if (*hint) button->setToolTip(QString::fromUtf8(hint));
    button->setFocusPolicy(Qt::NoFocus);
    // From the left of the first column to the right edge of the last one covered. BtnIgual, at
    // column 8 with span 2, gets 294 + 28 - 263 = 59.
    const int width = kColumns[column + span - 1] + kButtonWidth - kColumns[column];
    button->setGeometry(kColumns[column], kFirstRow + row * kRowStep, width, kButtonHeight);
    if (action) {
        connect(button, &QToolButton::clicked, this, [this, action] {
            (engine_.*action)();
            Refresh();
        });
    }
    buttons_[name] = button;
    return button;
}

QToolButton* TFmCalculadora::Button(const std::string& name) const {
    const auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

// Copies in one direction only, from the engine to the widgets. The engine is not connected to the
// panels, so code that changes it, also through Engine(), has to call this for the change to show.
void TFmCalculadora::Refresh() {
    const CalculatorPanels& p = engine_.Panels();
    PnlDisplay->setText(ui::Q(p.PnlDisplay));
    PnlOperando1->setText(ui::Q(p.PnlOperando1));
    PnlOperando2->setText(ui::Q(p.PnlOperando2));
    PnlOperacion->setText(ui::Q(p.PnlOperacion));
    PnlOperacionNueva->setText(ui::Q(p.PnlOperacionNueva));
    PnlMemoria->setText(ui::Q(p.PnlMemoria));
    PnlConstante->setText(ui::Q(p.PnlConstante));
    // Keeps the part of the hint before the first '|'. Without one, find returns npos and substr
    // takes the whole text.
    PnlMemoria->setToolTip(ui::Q(p.MemoriaHint.substr(0, p.MemoriaHint.find('|'))));
    PnlConstante->setToolTip(ui::Q(p.ConstanteHint.substr(0, p.ConstanteHint.find('|'))));
    const CurrencyButtonLook own = engine_.OwnCurrencyButton();
    const CurrencyButtonLook foreign = engine_.ForeignCurrencyButton();
    // The names must match those given to AddButton in the constructor, since the result of Button
    // is used here without a null check.
    for (const auto& [name, look] : {std::pair{"BtnConvMonedaPropia", own}, std::pair{"BtnConvMonedaDivisa", foreign}}) {
        QToolButton* button = Button(name);
        button->setText(ui::Q(look.Caption));
        button->setToolTip(ui::Q(look.Hint));
        button->setEnabled(look.Enabled);
    }
    // This state also decides whether Enter may send, as keyPressEvent checks the button and not
    // the engine.
    BtnEnviar->setEnabled(engine_.SendEnabled());
}

void TFmCalculadora::SetValue(double value) {
    engine_.SetValue(value);
    Refresh();
}

void TFmCalculadora::SetLinked(bool linked) {
    engine_.SetLinked(linked);
    Refresh();
}

// Runs on aboutToShow, so the copy entry reflects the engine at the moment the menu opens.
void TFmCalculadora::PopupMenuPopup() { OpcCopiar->setEnabled(engine_.CanCopy()); }

void TFmCalculadora::OpcCopiarClick() {
    // Asked again because this method is public and can be called without the menu. What is copied
    // is the display's text as the engine holds it, not the number from GetValue.
    if (engine_.CanCopy()) QGuiApplication::clipboard()->setText(ui::Q(engine_.Panels().PnlDisplay));
}

void TFmCalculadora::Pegar1Click() {
    // The panels are redrawn only when Paste returns true.
    if (engine_.Paste(ui::S(QGuiApplication::clipboard()->text()))) Refresh();
}

// Handles every key itself and accepts the event without calling the base class, so QDialog's own
// treatment of Enter and Escape does not run. Both keys click the real buttons instead and so take
// the same path as the mouse, through accept or reject.
void TFmCalculadora::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // EnterKey stands first so that the engine gets the key even while BtnEnviar is disabled;
        // the dialog sends only if both conditions hold.
        if (engine_.EnterKey() && BtnEnviar->isEnabled()) BtnEnviar->click();
    } else if (key == Qt::Key_Escape) {
        BtnCancelar->click();
    } else if (key == Qt::Key_Backspace) {
        engine_.KeyPress('\b');
    } else {
        const QString text = event->text();
        // One character below 0x80 fits a char unchanged. Keys without text, such as Shift, and
        // letters such as ñ are dropped here; which of the remaining characters count is left to
        // the engine.
        if (text.size() == 1 && text.at(0).unicode() < 0x80) engine_.KeyPress(static_cast<char>(text.at(0).unicode()));
    }
    Refresh();
    event->accept();
}

// Reads the linked state while showing, so SetLinked has to be called before. A free calculator
// loses the two hints, which speak of a field and of leaving.
void TFmCalculadora::FormShow() {
    if (!engine_.Linked()) {
        BtnEnviar->setToolTip(QString());
        BtnCancelar->setToolTip(QString());
    }
    // A remembered position needs both pointers, the option switched on and a width above 0, which
    // tells a stored placement from an empty one. Only left and top are used, as the size is
    // fixed. Failing that, a free calculator is placed on its monitor and a linked one is left
    // where it is.
    if (RememberPosition && *RememberPosition && Placement && Placement->Width > 0) {
        move(Placement->Left, Placement->Top);
    } else if (!engine_.Linked()) {
        ui::Screens& screens = ui::CurrentScreens();
        const QRect placed = ui::PlaceOnMonitor(frameGeometry(), screens.MonitorOf(frameGeometry()), 0);
        move(placed.topLeft());
    }
}

// Writes into the caller's structure, which must therefore outlive the dialog. The position is
// stored even when RememberPosition is off, as that option is read only in FormShow.
void TFmCalculadora::StorePlacement() {
    if (!Placement) return;
    Placement->Left = x();
    Placement->Top = y();
    Placement->Width = width();
    Placement->Height = height();
}

void TFmCalculadora::closeEvent(QCloseEvent* event) {
    StorePlacement();
    tFormBase::closeEvent(event);
}

// QDialog's accept and reject end here, so the placement is stored for the buttons and keys too,
// not just for a closed window. Passing through both this and closeEvent does no harm, as the
// second call overwrites the same fields. Storing comes before the base call, which hides the
// dialog.
void TFmCalculadora::done(int result) {
    StorePlacement();
    tFormBase::done(result);
}

}  // namespace vesora
