// The controls demo: one window with every control of the program, on the
// real clock, plus the date picker and the calculator beside it. It starts
// as the program does: the engine components, then the forms' units over the
// translation table beside its program file ("vesora_controls_demo_fra.dat",
// put there by the build), with the program's own message box. With
// "--screenshot FILE" it lets the clocks tick and the counters roll for a
// moment, saves the whole screen to FILE and ends.
#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>
#include <memory>

#include "controls/boton_calculadora.h"
#include "controls/boton_fecha.h"
#include "controls/calendario2000.h"
#include "controls/combo_up_dn.h"
#include "controls/fm_calculadora.h"
#include "controls/fm_calendario.h"
#include "controls/glyphs.h"
#include "controls/img_combo_box.h"
#include "controls/label_qel.h"
#include "controls/mi_reloj.h"
#include "controls/notify_icon.h"
#include "controls/odometer.h"
#include "controls/rep_button.h"
#include "controls/shader.h"
#include "engine/components/component_layer.h"
#include "controls/message_box.h"
#include "controls/program_units.h"
#include "foundation/forms/forms_start.h"
#include "foundation/forms/service_boxes.h"
#include "platform/ui/image_list.h"
#include "platform/ui/ui_services.h"
#include "foundation/options/common_routines.h"
#include "foundation/options/comun.h"

using namespace vesora;

namespace {

// Language and currency are fixed, so the demo does not depend on the settings of the machine it
// runs on. The monitor width is asked of the real screen when the function is called, which needs
// the QApplication to exist by then.
class DemoEnvironment : public TSystemOptionEnvironment {
public:
    DemoEnvironment() {
        MonitorWidth = [] { return QGuiApplication::primaryScreen()->geometry().width(); };
    }
    std::uint32_t UserLanguageId() const override { return 1036; }
    std::string CurrencySymbol() const override { return "€"; }
};

// Installing the layout makes the box the parent of the widgets already added to it. That is why
// the functions below can create their widgets without a parent and still have them deleted with
// the window.
QGroupBox* Group(const QString& title, QLayout* layout) {
    auto* box = new QGroupBox(title);
    box->setLayout(layout);
    return box;
}

QWidget* RepeatButtons() {
    auto* layout = new QHBoxLayout;
    auto* counter = new QLabel("0");
    counter->setMinimumWidth(40);
    counter->setAlignment(Qt::AlignCenter);
    for (int step : {-1, 1}) {
        auto* button = new tRepButton;
        button->fRepeticion = true;
        button->setArrowType(step < 0 ? Qt::LeftArrow : Qt::RightArrow);
        button->setToolTip(step < 0 ? "Précédent" : "Suivant");
        // The label's text is the only store of the count: each click reads it, adds the step and
        // writes it back, so "0" becomes "-1" on the left arrow. The step is captured by value
        // because the loop variable is gone when the click comes.
        QObject::connect(button, &QToolButton::clicked, counter,
                         [counter, step] { counter->setNum(counter->text().toInt() + step); });
        layout->addWidget(button);
        // The label goes in after the first button only, which gives the order left arrow, count,
        // right arrow.
        if (step < 0) layout->addWidget(counter);
    }
    layout->addStretch();
    return Group("Boutons à répétition", layout);
}

QWidget* Shaders() {
    auto* layout = new QGridLayout;
    // A negative style stands for a panel left in the style it was constructed with; that panel
    // alone gets white text below.
    const struct {
        int style;
        bool leftToRight;
        const char* caption;
    } panels[] = {{-1, false, "Par défaut"}, {0, false, "Style 0"}, {4, false, "Style 4 (miroir)"},
                  {9, true, "Style 9 (miroir, horizontal)"}};
    int i = 0;
    for (const auto& p : panels) {
        auto* shader = new TShader;
        shader->setMinimumSize(150, 56);
        if (p.style >= 0) shader->SetComponentStyle(p.style);
        shader->SetDirection(p.leftToRight);
        shader->SetCaption(p.caption);
        if (p.style < 0) {
            QPalette palette = shader->palette();
            palette.setColor(QPalette::WindowText, Qt::white);
            shader->setPalette(palette);
        }
        // Two panels to a row: the third one, i = 2, lands in row 1, column 0.
        layout->addWidget(shader, i / 2, i % 2);
        ++i;
    }
    return Group("Panneaux en dégradé", layout);
}

QWidget* Combos(ui::ImageList* images) {
    auto* layout = new QGridLayout;
    auto* combo = new QComboBox;
    combo->addItems({"Tous les contacts", "Famille", "Travail", "Amis", "Fournisseurs"});
    combo->setCurrentIndex(1);
    combo->setFixedWidth(170);
    auto* stepper = new tComboUpDn;
    stepper->SetAssociate(combo);
    stepper->setFixedSize(16, combo->sizeHint().height());
    layout->addWidget(new QLabel("Groupe :"), 0, 0);
    auto* row = new QHBoxLayout;
    // The same gap of 2 pixels that the stepper leaves when it places itself. Combo and stepper
    // share the group box as parent, so the stepper's first show does place it, and it agrees with
    // the layout.
    row->setSpacing(2);
    row->addWidget(combo);
    row->addWidget(stepper);
    row->addStretch();
    layout->addLayout(row, 0, 1);

    auto* imageCombo = new TImgComboBox;
    imageCombo->addItems({"Alarme", "Tâche", "Note", "Rendez-vous"});
    // The combo is given a pointer to the caller's list, so the list has to outlive the window.
    imageCombo->SetImageList(images);
    imageCombo->setCurrentIndex(2);
    imageCombo->setFixedWidth(170);
    layout->addWidget(new QLabel("Genre :"), 1, 0);
    layout->addWidget(imageCombo, 1, 1);

    auto* label = new tLabelQel("&Montant :");
    auto* amount = new QLineEdit("125,50");
    amount->setFixedWidth(100);
    label->SetFocusControl(amount);
    auto* enable = new QCheckBox("Actif");
    enable->setChecked(false);
    // toggled is emitted only on a change, so the label's first state is set by hand to agree with
    // the unchecked box.
    label->setEnabled(false);
    QObject::connect(enable, &QCheckBox::toggled, label, &QWidget::setEnabled);
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(amount);
    amountRow->addWidget(enable);
    amountRow->addStretch();
    layout->addWidget(label, 2, 0);
    layout->addLayout(amountRow, 2, 1);
    return Group("Listes et étiquette", layout);
}

QWidget* Tray(tNotifyIcon* icon) {
    auto* layout = new QHBoxLayout;
    auto* toggle = new QPushButton("Afficher l'icône");
    toggle->setCheckable(true);
    // The tray is asked once, while the group is built; the text does not follow a tray that
    // appears later.
    auto* state = new QLabel(ui::CurrentTray().IsAvailable() ? "Zone de notification présente"
                                                               : "Pas de zone de notification ici");
    QObject::connect(toggle, &QPushButton::toggled, [icon](bool on) { icon->SetVisible(on); });
    layout->addWidget(toggle);
    layout->addWidget(state);
    layout->addStretch();
    return Group("Icône de notification", layout);
}

// Shows a clock attached to another widget, with a background picture and extra drawing on top.
// The constructor prepares the clock, and showEvent attaches it once the host is being shown.
class ClockHost : public QWidget {
public:
    ClockHost() {
        setFixedSize(180, 180);
        clock_ = new tMiReloj(this);
        clock_->resize(0, 0);
        QPixmap background(180, 180);
        QPainter p(&background);
        QLinearGradient gradient(0, 0, 0, 180);
        gradient.setColorAt(0, QColor(40, 70, 120));
        gradient.setColorAt(1, QColor(10, 20, 40));
        p.fillRect(background.rect(), gradient);
        // The painter is ended first, so the clock receives a finished picture that nothing is
        // still drawing on.
        p.end();
        clock_->Background = background;
        clock_->UseAfterDraw = true;
        // The time is read anew at each drawing and padded to two digits, as in "09:05:03". The
        // text sits in the bottom 20 pixels of the 180 pixel high host.
        clock_->OnAfterDraw = [](QPainter& canvas) {
            const ui::LocalDateTime now = ui::CurrentClock().Now();
            canvas.setPen(Qt::white);
            canvas.drawText(QRect(0, 160, 180, 18), Qt::AlignCenter,
                            QString::asprintf("%02d:%02d:%02d", now.Hour, now.Minute, now.Second));
        };
    }

protected:
    void showEvent(QShowEvent*) override {
        clock_->AttachToHost(this, 90, 82, 72);
        // setEnabled(true) on a widget that is already enabled changes nothing. Going through
        // false makes the clock see a real change to enabled after it has been attached.
        clock_->setEnabled(false);
        clock_->setEnabled(true);
    }

private:
    tMiReloj* clock_;
};

QWidget* Clocks() {
    auto* layout = new QHBoxLayout;
    auto* own = new tMiReloj;
    own->setFixedSize(100, 100);
    own->SetColor(Qt::white);
    layout->addWidget(own);
    layout->addWidget(new ClockHost);
    layout->addStretch();
    return Group("Horloges", layout);
}

QWidget* Odometers() {
    auto* layout = new QGridLayout;
    auto* countdown = new TOdometer;
    countdown->SetDigitCount(2);
    countdown->AnimationType = TAnimationType::atAsynchronous;
    countdown->SetFrameInterval(15);
    countdown->SetIncTopToBottom(true);
    countdown->SetValue(30);
    auto* tick = new QTimer(countdown);
    QObject::connect(tick, &QTimer::timeout, countdown, [countdown] {
        // Counts 30, 29, down to 0 and then starts again at 30, so a full round takes 31 ticks.
        // The test for 0 comes before the subtraction, which keeps the value from going below
        // zero.
        countdown->SetValue(countdown->Value() == 0 ? 30 : countdown->Value() - 1);
    });
    tick->start(1000);
    auto* hex = new TOdometer;
    hex->AnimationType = TAnimationType::atNone;
    hex->SetBaseType(TBaseType::btHexadecimal);
    hex->SetDigitCount(3);
    // 255 is FF in base 16, one digit fewer than the three set above.
    hex->SetValue(255);
    auto* binary = new TOdometer;
    binary->SetBaseType(TBaseType::btBinary);
    binary->SetDigitCount(8);
    // 0xA5 is 10100101 in base 2, which takes exactly the eight digits set above.
    binary->SetValue(0xA5);
    auto* decimal = new TOdometer;
    decimal->SetValue(20240314);
    layout->addWidget(new QLabel("Compte à rebours :"), 0, 0);
    layout->addWidget(countdown, 0, 1, Qt::AlignLeft);
    layout->addWidget(new QLabel("Hexadécimal :"), 1, 0);
    layout->addWidget(hex, 1, 1, Qt::AlignLeft);
    layout->addWidget(new QLabel("Binaire :"), 2, 0);
    layout->addWidget(binary, 2, 1, Qt::AlignLeft);
    layout->addWidget(new QLabel("Décimal :"), 3, 0);
    layout->addWidget(decimal, 3, 1, Qt::AlignLeft);
    layout->setColumnStretch(2, 1);
    return Group("Compteurs", layout);
}

QWidget* Calendar() {
    auto* layout = new QVBoxLayout;
    auto* calendar = new tCalendario2000;
    calendar->setFixedSize(346, 143);
    calendar->SetColorFontFiesta(Qt::red);
    const ui::Date today = ui::CurrentClock().Today();
    calendar->AddDayHoliday(1, "Premier jour du mois");
    calendar->AddDayHoliday(11, "Jour férié");
    calendar->AddDayHint(8, "Dentiste à 10 h");
    calendar->AddDayHint(22, "Réunion");
    // A second hint on day 22, so that one day has more than one text.
    calendar->AddDayHint(22, "Anniversaire de Claire");
    // The chosen day must differ from today so that the two can be told apart: it is the 3rd, or
    // the 4th when today is the 3rd. Both days exist in every month, and neither has a holiday or
    // hint above.
    const unsigned day = static_cast<unsigned>(today.day()) == 3 ? 4 : 3;
    calendar->SetCalendarDate(ui::Date{today.year(), today.month(), std::chrono::day{day}});
    layout->addWidget(calendar);
    return Group("Calendrier du mois", layout);
}

QWidget* Buttons(QWidget* owner) {
    auto* layout = new QGridLayout;
    auto* date = new QLineEdit("14/07/2024");
    date->setFixedWidth(100);
    auto* dateButton = new tBotonFecha;
    dateButton->SetEditComp(date);
    dateButton->setFixedSize(24, date->sizeHint().height());
    auto* number = new QLineEdit("1250,75");
    number->setFixedWidth(100);
    auto* calcButton = new tBotonCalculadora;
    calcButton->SetEditComp(number);
    calcButton->setFixedSize(24, number->sizeHint().height());
    auto* freeStanding = new tBotonCalculadora(owner);
    // A child that is not hidden explicitly is shown together with its parent. This button is in
    // no layout and serves only through its Click, called by the push button below.
    freeStanding->hide();
    freeStanding->Titulo = "Calculatrice de Vesora";
    // Both pointers lead into the program's options, so the options must be initialized before
    // this function runs and must remain until the button is gone.
    freeStanding->Placement = &Comun::Options().CalculatorPlacement;
    freeStanding->RememberPosition = &Comun::Options().chbPosicionVentanas;
    auto* open = new QPushButton(CalculatorButtonGlyph(), "Calculatrice");
    QObject::connect(open, &QPushButton::clicked, freeStanding, [freeStanding] { freeStanding->Click(); });
    layout->addWidget(new QLabel("Date :"), 0, 0);
    layout->addWidget(date, 0, 1);
    layout->addWidget(dateButton, 0, 2);
    layout->addWidget(new QLabel("Montant :"), 1, 0);
    layout->addWidget(number, 1, 1);
    layout->addWidget(calcButton, 1, 2);
    layout->addWidget(open, 2, 1, 1, 2);
    layout->setColumnStretch(3, 1);
    return Group("Boutons de date et de calcul", layout);
}

// The demo's windows, until the last one closes (or the screenshot is saved).
int ShowControls(QApplication& app, const QString& screenshot) {
    // Declared before the window and the tray icon, which hold pointers to it: locals are
    // destroyed in reverse order, so the list goes last.
    ui::ImageList images(16, 16);
    images.Add(LetterImage(QColor(200, 40, 40), 'A'));
    images.Add(LetterImage(QColor(40, 120, 40), 'T'));
    images.Add(LetterImage(QColor(200, 150, 20), 'N'));
    images.Add(LetterImage(QColor(40, 80, 180), 'R'));

    QWidget window;
    window.setWindowTitle("Vesora : les contrôles");
    // Declared after the window it is given, so it is destroyed before that window.
    tNotifyIcon trayIcon(&window);
    trayIcon.SetImages(&images);
    trayIcon.SetIconIndex(4);
    trayIcon.SetHintText("Vesora");

    auto* grid = new QGridLayout(&window);
    grid->addWidget(RepeatButtons(), 0, 0);
    grid->addWidget(Tray(&trayIcon), 0, 1);
    grid->addWidget(Shaders(), 1, 0);
    grid->addWidget(Combos(&images), 1, 1);
    grid->addWidget(Clocks(), 2, 0);
    grid->addWidget(Odometers(), 2, 1);
    grid->addWidget(Calendar(), 3, 0);
    grid->addWidget(Buttons(&window), 3, 1);
    window.adjustSize();
    window.move(0, 0);
    window.show();
    // Taken after adjustSize, when the width is final. A window 800 wide puts the picker and the
    // calculator at x 812.
    const int besideWindow = window.width() + 12;

    // Filled only for a screenshot. As they are declared after the window, both forms are deleted
    // before the window they were made with.
    std::unique_ptr<TFmCalendario> picker;
    std::unique_ptr<TFmCalculadora> calculator;
    if (!screenshot.isEmpty()) {
        picker = MakeForm<TFmCalendario>(&window);
        picker->SetDate(ui::CurrentClock().Today());
        picker->move(besideWindow, 0);
        picker->show();
        calculator = MakeForm<TFmCalculadora>(&window);
        calculator->SetLinked(true);
        // The keys go straight to the engine, past the form, so Refresh is needed afterwards to
        // show the result.
        for (const char* step : {"1", "2", "5", ".", "5", "+"}) calculator->Engine().KeyPress(*step);
        calculator->Engine().KeyPress('4');
        calculator->Engine().ChooseOperation(CalculatorEngine::kMultiply);
        calculator->Engine().MemoryStore();
        calculator->Refresh();
        calculator->move(besideWindow, picker->height() + 12);
        calculator->show();
        // The delay leaves the clocks and counters 2.5 seconds of the event loop to move. The
        // lambda may capture locals by reference because app.exec() below keeps this function's
        // frame alive until the lambda calls exit.
        QTimer::singleShot(2500, &app, [&] {
            const QPixmap shot = window.screen()->grabWindow(0);
            const bool saved = shot.save(screenshot);
            std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "could not save",
                         screenshot.toLocal8Bit().constData());
            // This code becomes the return value of app.exec(), and through main the exit status
            // of the program: 0 when the picture was saved, 1 when it was not.
            app.exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    QString screenshot;
    const QStringList args = app.arguments();
    const int at = static_cast<int>(args.indexOf("--screenshot"));
    // The option counts only with a file name after it. With "--screenshot" as the last argument
    // the name stays empty, and the demo runs as an ordinary window.
    if (at >= 0 && at + 1 < args.size()) screenshot = args[at + 1];

    // The units start before anything else, as the program's do.
    const std::unique_ptr<TProgramUnits> units = StartProgramUnits();
    // Nothing below can run without the units, so a failed start ends the program with status 1.
    if (!units) return 1;
    // The default options of a French user of the euro; nothing is loaded or saved.
    DemoEnvironment environment;
    // The options have to exist before the currency settings are loaded into them and before
    // ShowControls hands out pointers to two of them.
    Comun::Initialize(environment, ServiceBoxes());
    Comun::LoadCurrencySettings(Comun::Options(), environment.CurrencySymbol());
    const int status = ShowControls(app, screenshot);
    // The options are closed down only after ShowControls has returned, when its window and the
    // button pointing into the options have been destroyed. The status is kept in a variable for
    // this reason.
    Comun::Finalize();
    return status;
}
