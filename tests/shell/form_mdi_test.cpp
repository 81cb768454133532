// A test module window on the module-window base, offscreen: the parts the
// base wires, the title toolbar's colours, the placement it opens with and
// stores, the notices it gives the main window and the messages it answers.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "foundation/appearance.h"
#include "foundation/forms/control_events.h"
#include "platform/grid/grid.h"
#include "platform/grid/grid_column.h"
#include "platform/grid/table_view.h"
#include "platform/os/fake_shell.h"
#include "shell/app_messages.h"
#include "shell/form_comun.h"
#include "shell/form_mdi.h"
#include "shell_form_fixture.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// The contacts window's parts that the base looks for, with a filter
// toolbar that paints itself, and its list over its pages in a splitter.
class TTestModuleWindow : public tFormMdi {
public:
    // Builds the child widgets by hand and then lets the base find them by object name, so a part
    // left unnamed here would not be wired. The 2 given to the base is the module number: the
    // tests meet it again as the index into FormColors and WindowPlacements, in FindModuleWindow
    // and in the closing notice.
    explicit TTestModuleWindow(QObject* main, bool ownFilterPainter = false, bool withSplitter = false)
        : tFormMdi(nullptr, 2) {
        // Set before SetupModuleWindow runs, so the window has its receiver for notices from the
        // start.
        MainWindow = main;
        auto* layout = new QVBoxLayout(this);
        tbTitulo = new QToolBar(this);
        tbTitulo->setObjectName("tbTitulo");
        // The fixed width puts x = 150, where the gradient test reads its pixels, in the middle of
        // the bar.
        tbTitulo->setFixedSize(300, 28);
        tbTitulo->addAction(QStringLiteral("Titre"));
        layout->addWidget(tbTitulo);
        auto* filters = new QToolBar(this);
        filters->setObjectName("tbFiltros");
        // The handler draws nothing; that one is assigned at all is what makes the base report the
        // toolbar.
        if (ownFilterPainter) TControlEvents::Of(filters).OnCustomDraw = [](QPainter&) {};
        layout->addWidget(filters);
        auto* title = new QLabel(this);
        title->setObjectName("cxLblTitulo");
        auto* timer = new QTimer(this);
        timer->setObjectName("TimerAfterScroll");
        // Deliberately not the 250 that the wiring test expects, so that value can come from
        // nowhere but the base.
        timer->setInterval(350);
        for (const char* name : {"AccLocalizar", "AccBuscar", "OpcHistorial", "OpcFav"}) {
            auto* action = new QAction(this);
            action->setObjectName(name);
            // The lambda keeps the pointer, not a copy of the text; that holds because the names
            // are string literals, which outlive the window.
            connect(action, &QAction::triggered, this, [this, name] { Ran.push_back(name); });
        }
        if (withSplitter) {
            auto* splitter = new QSplitter(Qt::Vertical, this);
            splitter->setObjectName("Splitter");
            // A widget created with a splitter as its parent joins it as the next pane, so the
            // list comes first and the pages second.
            new QTableView(splitter);
            auto* pages = new QTabWidget(splitter);
            pages->addTab(new QLineEdit, QStringLiteral("Général"));
            layout->addWidget(splitter);
        }
        // Must stay last: a part created after this call is not there yet when the base looks for
        // it.
        SetupModuleWindow();
    }
    QToolBar* tbTitulo;
    // Object names of the triggered actions, in the order they fired.
    std::vector<std::string> Ran;
};

// Stands in for the main window: it stores the number and first parameter of each application
// message and leaves other events to QObject.
class TMessageSink : public QObject {
public:
    std::vector<std::pair<int, std::intptr_t>> Received;
    bool event(QEvent* event) override {
        // The type has to be checked before the static_cast below, which would misread any other
        // kind of event.
        if (event->type() != TAppMessage::EventType()) return QObject::event(event);
        auto* message = static_cast<TAppMessage*>(event);
        Received.emplace_back(message->Number(), message->WParam());
        return true;
    }
};

// Member order matters here: comun_ is built on hooks_ and shell_, so they are declared before it
// and destroyed after it. Windows local to a test are gone before main_, the object they notify.
class FormMdiTest : public testing::ShellFormTest {
protected:
    FormMdiTest() {
        // One monitor of known size, since the default window size depends on it.
        Fakes().Screens.SetMonitors({QRect(0, 0, 1280, 1024)});
        Avisos::InstallBoxes(&boxes_);
        comun_ = MakeForm<TFormComun>(hooks_, &shell_);
    }
    // boxes_ belongs to the base fixture and dies after this body, so the global pointer to it is
    // cleared first.
    ~FormMdiTest() override { Avisos::InstallBoxes(nullptr); }

    TCommonHooks hooks_;
    os::TFakeShell shell_;
    std::unique_ptr<TFormComun> comun_;
    TMessageSink main_;
};

TEST_F(FormMdiTest, TheNamedPartsAreWired) {
    TTestModuleWindow window(&main_);
    EXPECT_EQ(window.findChild<QTimer*>("TimerAfterScroll")->interval(), 250);
    EXPECT_EQ(window.findChild<QLabel*>("cxLblTitulo")->text(), QStringLiteral(" Adresses"));
    EXPECT_EQ(window.findChild<QAction*>("AccLocalizar")->text(), QStringLiteral("&Localiser un enregistrement"));
    // The history copy drops its trailing report item; favourites copy whole.
    QMenu* history = window.findChild<QAction*>("OpcHistorial")->menu();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->actions().size(), 3);  // add, edit, separator
    EXPECT_EQ(window.findChild<QAction*>("OpcFav")->menu()->actions().size(), 2);
    EXPECT_TRUE(window.Constructed);
    EXPECT_TRUE(boxes_.Shown.empty());
    // The title bar's buttons stand 24 pixels high once the look is applied.
    QWidget* button = window.tbTitulo->widgetForAction(window.tbTitulo->actions().front());
    ASSERT_NE(button, nullptr);
    button->setFixedHeight(18);  // as a smaller style would make it
    window.ApplyAppearance();
    EXPECT_EQ(button->height(), 24);
}

// The splitter's bar is light blue, and nothing inside the splitter takes
// that colour or another style (a style sheet on the splitter painted the
// list and the pages blue and restyled each of their widgets at every opening).
TEST_F(FormMdiTest, OnlyTheSplittersBarIsBlue) {
    TTestModuleWindow window(&main_, false, true);
    auto* splitter = window.findChild<QSplitter*>("Splitter");
    ASSERT_NE(splitter, nullptr);
    const QColor blue(0xAC, 0xAC, 0xFF);
    // Handle 0 of a QSplitter is always hidden; handle 1 is the bar between the list and the
    // pages.
    EXPECT_EQ(splitter->handle(1)->palette().color(QPalette::Window), blue);
    // Without this flag the palette colour would be set but the bar's background would not be
    // filled with it.
    EXPECT_TRUE(splitter->handle(1)->autoFillBackground());
    EXPECT_TRUE(splitter->styleSheet().isEmpty());
    const auto inside = splitter->findChildren<QWidget*>();
    // Keeps the loop below from passing on an empty list. The search is recursive, so the inner
    // widgets of the list and the pages are included.
    ASSERT_GE(inside.size(), 3);
    for (QWidget* widget : inside) {
        if (qobject_cast<QSplitterHandle*>(widget) != nullptr) continue;
        SCOPED_TRACE(widget->metaObject()->className());
        // A widget under a style sheet gets a wrapping style of its own, so comparing with the
        // application's style reveals one even where no colour changed.
        EXPECT_EQ(widget->style(), QApplication::style());
        EXPECT_NE(widget->palette().color(QPalette::Base), blue);
    }
}

// The calendar's list searches on the title and the time as the user types,
// and opens sorted on the fields that caption its records: date, time and
// title.
TEST_F(FormMdiTest, TheCalendarListSearchesOnItsTitleAndSortsOnDateTimeAndTitle) {
    class TCalendarWindow : public tFormMdi {
    public:
        explicit TCalendarWindow(QObject* main) : tFormMdi(nullptr, 1) {
            MainWindow = main;
            auto* grid = new grid::TGrid(this);
            grid->setObjectName("cxGrid");
            View = grid->CreateView("VueHoy");
            // Created in an order unlike the expected sort, so Fecha, Hora, Descripcion cannot
            // result from creation order. Notas must stay unsorted.
            for (const char* field : {"Descripcion", "Hora", "Fecha", "Notas"})
                View->CreateColumn(std::string("VueHoy") + field)->FieldName = field;
            grid->AddLevel(View);
            SetupModuleWindow();
        }
        grid::TGridTableView* View = nullptr;
    };
    TCalendarWindow window(&main_);
    ASSERT_NE(window.View->IncSearchColumn(), nullptr);
    EXPECT_EQ(window.View->IncSearchColumn()->FieldName, "Descripcion");
    std::vector<std::string> sorted;
    for (const grid::TGridColumn* column : window.View->SortedColumns()) {
        sorted.push_back(column->FieldName);
        EXPECT_EQ(column->SortOrder, grid::TGridSortOrder::Ascending) << column->FieldName;
    }
    EXPECT_EQ(sorted, (std::vector<std::string>{"Fecha", "Hora", "Descripcion"}));
}

TEST_F(FormMdiTest, AToolbarWithItsOwnPainterKeepsIt) {
    TTestModuleWindow window(&main_, true);
    // The conflict is reported in a box and not thrown, so the window's construction still
    // completes.
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].message, "Error: tbFiltros.OnCustomDraw ya está asignado");
    EXPECT_EQ(boxes_.Shown[0].kind, 2);
}

TEST_F(FormMdiTest, TheTitleBarRunsFromTheModuleColourToEightyFivePercent) {
    TOptionRecord& options = Comun::Options();
    options.chbDibujarGradiente = true;
    options.FormColors[2] = 0x00C8A064;  // BGR: red 0x64, green 0xA0, blue 0xC8
    TTestModuleWindow window(&main_);
    window.show();
    // Grabbing renders the toolbar into a pixmap, so the painted pixels can be read offscreen.
    const QImage picture = window.tbTitulo->grab().toImage();
    const QColor top = picture.pixelColor(150, 0);
    const QColor bottom = picture.pixelColor(150, picture.height() - 1);
    EXPECT_EQ(top, QColor(0x64, 0xA0, 0xC8));
    // Darkening by 15 leaves 85 percent: red 100 becomes 85, green 160 becomes 136 and blue 200
    // becomes 170. The result is BGR too, hence red in the lowest byte below.
    const auto darker = UtilSistema::DarkenColor(0x00C8A064, 15);
    // Blue falls by 30 over 28 rows, about one per row, so the tolerance of 3 covers a last row
    // that stops just short of the end colour.
    EXPECT_NEAR(bottom.red(), darker & 0xFF, 3);
    EXPECT_NEAR(bottom.green(), (darker >> 8) & 0xFF, 3);
    EXPECT_NEAR(bottom.blue(), (darker >> 16) & 0xFF, 3);
    // Checks against plain arithmetic as well, so an error in DarkenColor cannot hide by appearing
    // on both sides.
    EXPECT_NEAR(bottom.blue(), std::lround(0xC8 * 0.85), 3);
}

TEST_F(FormMdiTest, PlacementDefaultStoredAndClosed) {
    TOptionRecord& options = Comun::Options();
    options.chbPosicionVentanas = true;
    // Off, so that the second window can open maximised only because of its stored state.
    options.chbVentanasMaxi = false;
    {
        // Each block destroys its window before the next one opens and reads what was stored.
        TTestModuleWindow window(&main_);
        EXPECT_EQ(window.size(), QSize(900, 568));  // the default on a 1280-pixel monitor
        window.move(40, 50);
        window.show();
        window.showMaximized();
        window.close();
    }
    // A reference into the options, so the later checks see what the second window stores when it
    // closes.
    const TFormPlacement& placement = options.WindowPlacements[2];
    EXPECT_EQ(placement.State, 2);
    EXPECT_EQ(placement.Width, 900);  // the last normal bounds are kept
    {
        TTestModuleWindow window(&main_);
        // Holds before show is called: the stored state 2 is applied while the window is being
        // built.
        EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
        window.showNormal();
        window.showMinimized();
        window.close();
    }
    EXPECT_EQ(placement.State, 0);  // minimised is stored as normal

    TTestModuleWindow window(&main_);
    window.move(-20, 10);  // dragged off the left edge
    window.resize(500, 400);
    // The new width of 500 must not reach the stored record while the window lies at x = -20.
    EXPECT_NE(placement.Width, 500);
}

TEST_F(FormMdiTest, FindModuleWindowSkipsAWindowWhoseCloseBegan) {
    QMdiArea area;
    // On the heap because addSubWindow hands ownership to the area, which deletes the window at
    // the end of the test.
    auto* window = new TTestModuleWindow(&main_);
    window->OnClose = [](TCloseAction& action) { action = caNone; };
    window->FinishCreation();
    area.addSubWindow(window);
    area.show();
    EXPECT_EQ(FormMdi::FindModuleWindow(&area, 2), window);
    EXPECT_EQ(FormMdi::FindModuleWindow(&area, 3), nullptr);
    window->close();  // refused, but the close has begun
    // Closing stays set after the refusal, so the search passes over a window that still exists
    // inside the area.
    EXPECT_TRUE(window->Closing);
    EXPECT_EQ(FormMdi::FindModuleWindow(&area, 2), nullptr);
}

TEST_F(FormMdiTest, MessagesAndNotices) {
    // Held by pointer so that the test can destroy it partway and then look at what main_
    // received.
    auto window = std::make_unique<TTestModuleWindow>(&main_);
    SendAppMessage(window.get(), WM::kFindText, 0);
    SendAppMessage(window.get(), WM::kLocateRecord);
    SendAppMessage(window.get(), WM::kToggleGroupList);  // no group list: nothing
    // The actions have run by the time each send returns; no event processing is needed in
    // between.
    EXPECT_EQ(window->Ran, (std::vector<std::string>{"AccBuscar", "AccLocalizar"}));
    try {
        SendAppMessage(window.get(), WM::kTableEmptied);
        // ADD_FAILURE records the failure without throwing, so the handler below cannot swallow
        // it.
        ADD_FAILURE() << "no error without DbNav";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "No he encontrado DbNav en un FormMdi al vaciar BD");
    }
    window.reset();
    // No event loop runs in the test, so anything posted to main_ has to be delivered by hand.
    QCoreApplication::sendPostedEvents(&main_);
    // Exactly one entry: neither building the window nor the messages above sent main_ anything.
    EXPECT_EQ(main_.Received, (std::vector<std::pair<int, std::intptr_t>>{{WM::kModuleClosed, 2}}));
}

TEST_F(FormMdiTest, TheInformationPagesTakeTheirMenusCaptionsAndTheTabOption) {
    Comun::Options().chbVerTabsInfo = true;
    Comun::Options().chbGridsBold = true;
    TTestModuleWindow window(&main_);
    // These parts are added after the constructor has run the setup, so the checks below depend on
    // what showing the window does.
    auto* pages = new QTabWidget(&window);
    pages->setObjectName("pcInfo");
    const QIcon mark = comun_->ilPageControl.Icon(0);
    for (const char* name : {"tsNotas", "tsHistorial", "tsVide"}) {
        auto* page = new QWidget;
        page->setObjectName(name);
        // The label gives a page content; tsVide gets none and counts as empty. The string_view
        // makes this a comparison of text, not of pointers.
        if (std::string_view(name) != "tsVide") new QLabel(QStringLiteral("x"), page);
        pages->addTab(page, mark, QString::fromLatin1(name));
    }
    // Not the default page, so the later check shows that hiding a tab and renaming others leaves
    // the selection alone.
    pages->setCurrentIndex(1);
    auto* menu = new QMenu(&window);
    menu->setObjectName("MenuInfo");
    // Menu entries match tabs by position, and the ampersand is dropped: "&Notes" becomes "Notes"
    // on tab 0, replacing "tsNotas".
    menu->addAction(QStringLiteral("&Notes"));
    menu->addAction(QStringLiteral("&Historique"));
    auto* count = new QLabel(&window);
    count->setObjectName("PanelNumReg");
    window.show();
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Notes"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Historique"));
    EXPECT_TRUE(pages->isTabVisible(0));
    EXPECT_FALSE(pages->isTabVisible(2));  // the empty last page
    EXPECT_TRUE(pages->tabIcon(0).isNull());
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_TRUE(count->font().bold());

    Comun::Options().chbVerTabsInfo = false;
    Comun::Options().chbGridsBold = false;
    // The options are read again here, so both changes take effect on a window that is already
    // open.
    window.ApplyAppearance();
    EXPECT_FALSE(pages->isTabVisible(0));
    EXPECT_FALSE(pages->isTabVisible(1));
    EXPECT_FALSE(count->font().bold());
}

}  // namespace
}  // namespace vesora
