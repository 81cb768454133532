// The shared pages of the information panels.
#include "modules/notes/info_panel_pages.h"

#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "shell/common_routine_rules.h"

#include <QAction>
#include <QLabel>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "platform/ui/clock.h"
#include "shell/tab_rows.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::InfoPages {

// The panel becomes a direct child of the splitter, which PlacePanel relies on when it looks for
// the splitter through the panel's parent.
TPanel AddPanel(QSplitter& splitter) {
    TPanel panel;
    panel.PanelInfo = new QWidget(&splitter);
    panel.PanelInfo->setObjectName("PanelInfo");
    auto* layout = new QVBoxLayout(panel.PanelInfo);
    layout->setContentsMargins(0, 0, 0, 0);
    panel.TabsInfo = new QTabBar(panel.PanelInfo);
    panel.TabsInfo->setObjectName("TabsInfo");
    panel.pcInfo = new QStackedWidget(panel.PanelInfo);
    panel.pcInfo->setObjectName("pcInfo");
    layout->addWidget(panel.TabsInfo);
    layout->addWidget(panel.pcInfo, 1);
    splitter.addWidget(panel.PanelInfo);
    return panel;
}

bool ShowPage(Historial::TInfoPanel& state, const TPanel& panel, QMenu& menu, int page) {
    if (page < 0 || page >= state.Pages) return false;
    // The height is taken before Select, while the state still describes the page being left, so a
    // height the user dragged comes back when the panel opens again. A hidden or zero-height panel
    // says nothing useful and leaves the stored height alone.
    if (!state.Collapsed() && panel.PanelInfo->isVisible() && panel.PanelInfo->height() > 0)
        state.Height = panel.PanelInfo->height();
    state.Select(page);
    panel.pcInfo->setCurrentIndex(page);
    // The last page has no tab, so for that page the bar keeps the tab it had.
    if (page < panel.TabsInfo->count()) {
        const QSignalBlocker quiet(panel.TabsInfo);
        panel.TabsInfo->setCurrentIndex(page);
        // The quiet bar tells no strip standing in its place.
        if (TTabRows* rows = TTabRows::Of(*panel.TabsInfo)) rows->Follow();
    }
    panel.PanelInfo->setVisible(!state.Collapsed());
    if (!state.Collapsed()) PlacePanel(panel, state.Height);
    // Every item is set, not just the new one: choosing a checkable item toggles its own tick, so
    // choosing the current page again would otherwise leave it without one.
    const QList<QAction*> items = menu.actions();
    for (int i = 0; i < items.size(); ++i) items[i]->setChecked(i == page);
    return true;
}

void PlacePanel(const TPanel& panel, int height) {
    // Without a splitter as parent the total is 0, and any height from 0 up ends in the return
    // below.
    auto* splitter = qobject_cast<QSplitter*>(panel.PanelInfo->parentWidget());
    const int total = splitter != nullptr ? splitter->height() : 0;
    // Before the window has its size the panel's height waits for the show.
    if (total <= height) return;
    // The sizes go by position, the grid first and the panel second: a splitter 600 high with a
    // panel of 200 gives 400 and 200.
    splitter->setSizes({total - height, height});
}

// The load and the timer refer to each other without owning each other. The caller must keep the
// returned timer for as long as the load may start or stop it, and the load, the book and the
// blobs for as long as the timer may fire.
std::unique_ptr<ui::Timer> WireSheetLoad(Historial::TDelayedSheetLoad& load, int period, TSpreadsheetBook& book,
                                         TDataSet* blobs, int module,
                                         std::function<Historial::TDelayedSheetLoad::TState()> state) {
    std::unique_ptr<ui::Timer> timer = ui::CurrentClock().CreateTimer();
    timer->SetInterval(period);
    // The load's callbacks take a plain pointer because ownership passes to the caller on return;
    // the timer itself stays at the same address.
    ui::Timer* shared = timer.get();
    timer->OnTimer = [&load, state] { load.TimerFired(state()); };
    load.StartTimer = [shared] { shared->Start(); };
    load.StopTimer = [shared] { shared->Stop(); };
    load.ClearSheet = [&book] { UtilDevExpress::ClearSpreadsheet(book); };
    load.Load = [&book, blobs, module](int id) {
        if (id == 0)
            UtilDevExpress::ClearSpreadsheet(book);
        else
            UtilDevExpress::LoadSpreadsheetFromBlobs(book, blobs, module, id, "");
    };
    return timer;
}

// The action remains the caller's, since a tool bar does not take ownership of the actions added
// to it. Details stays null unless it was asked for, so test it before use.
TLinkNotesPage AddLinkNotesPage(QStackedWidget& pages, const char* linkName, QAction* open, bool details) {
    TLinkNotesPage page;
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    auto* linkRow = new QHBoxLayout;
    page.Link = new QLabel(widget);
    page.Link->setObjectName(linkName);
    auto* bar = new QToolBar(widget);
    bar->addAction(open);
    linkRow->addWidget(page.Link, 1);
    linkRow->addWidget(bar);
    layout->addLayout(linkRow);
    if (details) {
        page.Details = new QLabel(widget);
        page.Details->setObjectName("LblValor");
        layout->addWidget(page.Details);
    }
    page.Notes = new QPlainTextEdit(widget);
    page.Notes->setObjectName("mNotas");
    page.Notes->setReadOnly(true);
    layout->addWidget(page.Notes, 1);
    // The page goes to the end of the stack and belongs to it from here on. Its index is therefore
    // set by the order in which the pages are added, which must match the order of the menu's
    // items.
    pages.addWidget(widget);
    return page;
}

TNotesPage AddNotesPage(QStackedWidget& pages) {
    TNotesPage page;
    auto* widget = new QWidget;
    widget->setObjectName("tsNotas");
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    page.LblNotasSolo = new QLabel(QStringLiteral("Notes"), widget);
    page.LblNotasSolo->setObjectName("LblNotasSolo");
    page.mNotasSolo = new QPlainTextEdit(widget);
    page.mNotasSolo->setObjectName("mNotasSolo");
    page.mNotasSolo->setReadOnly(true);
    layout->addWidget(page.LblNotasSolo);
    layout->addWidget(page.mNotasSolo, 1);
    pages.addWidget(widget);
    return page;
}

// The option is read once per call and not watched, so this must be called again after the option
// changes.
void ShowTabLook(QTabBar& tabs, QLabel& notesCaption) {
    const bool names = Comun::Options().chbVerTabsInfo;
    // With the multi-line option the bar stays hidden behind its rows.
    if (TTabRows* rows = TTabRows::Of(tabs))
        rows->setVisible(names);
    else
        tabs.setVisible(names);
    notesCaption.setVisible(!names);
}

QTextEdit* AddDocumentPage(QStackedWidget& pages) {
    auto* document = new QTextEdit;
    document->setObjectName("mDocRtf");
    document->setReadOnly(true);
    pages.addWidget(document);
    return document;
}

QWidget* AddSheetPage(QStackedWidget& pages, TSpreadsheetBook& book) {
    auto* page = new QWidget;
    page->setObjectName("HojaCalcPage");
    auto* layout = new QVBoxLayout(page);
    // A book without a widget still gets its page, empty, so the indexes of the pages added later
    // do not shift.
    if (book.Widget() != nullptr) layout->addWidget(book.Widget());
    pages.addWidget(page);
    return page;
}

TPicturePane AddPicturePane(QWidget& page, QWidget* buttons) {
    TPicturePane pane;
    // The page must not have a layout yet, as Qt does not replace an existing one.
    auto* layout = new QVBoxLayout(&page);
    if (buttons != nullptr) layout->addWidget(buttons);
    pane.LblNumBytesImg = new QLabel(&page);
    pane.LblNumBytesImg->setObjectName("LblNumBytesImg");
    layout->addWidget(pane.LblNumBytesImg);
    auto* scroll = new QScrollArea(&page);
    pane.Imagen = new QLabel;
    pane.Imagen->setObjectName("Imagen");
    // The scroll box stretches the label to fill its view, so the alignment is what keeps a small
    // picture in the top left corner.
    pane.Imagen->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(pane.Imagen);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll, 1);
    return pane;
}

TPicturePane AddPicturePage(QStackedWidget& pages) {
    auto* page = new QWidget;
    const TPicturePane pane = AddPicturePane(*page);
    pages.addWidget(page);
    return pane;
}

// Item N, tab N and page N of the stack belong together by index alone. The choose function is
// copied into each connection, and the connections end with the owner.
QMenu* BuildInfoMenu(QWidget& owner, const std::vector<const char*>& items, QTabBar& tabs,
                     const std::function<void(int page)>& choose) {
    auto* menu = new QMenu(&owner);
    menu->setObjectName("MenuInfo");
    for (int page = 0; page < int(items.size()); ++page) {
        QAction* item = menu->addAction(QString::fromUtf8(items[page]));
        item->setObjectName(QString("OpcInfo%1").arg(page));
        item->setCheckable(true);
        QObject::connect(item, &QAction::triggered, &owner, [choose, page] { choose(page); });
        // The ampersand marks the shortcut letter in the menu; the tab shows the name without it.
        if (page + 1 < int(items.size())) tabs.addTab(QString::fromUtf8(items[page]).remove('&'));
    }
    // Only a click chooses a page here; setting the current tab from code does not, so ShowPage
    // cannot call itself through the bar. A click beside the tabs arrives as -1, which ShowPage
    // refuses.
    QObject::connect(&tabs, &QTabBar::tabBarClicked, &owner, [choose](int page) { choose(page); });
    return menu;
}

void MarkTabs(QTabBar& tabs, const std::vector<bool>& marks) {
    const QColor marked(0, 0, 128);
    // A tab with no entry in marks is drawn plain, so a short list is allowed. Plain tabs get
    // their colour set as well, which clears the navy left by an earlier record.
    for (int page = 0; page < tabs.count(); ++page)
        tabs.setTabTextColor(page, page < int(marks.size()) && marks[page] ? marked
                                                                           : tabs.palette().color(QPalette::WindowText));
    if (TTabRows* rows = TTabRows::Of(tabs)) rows->Follow();
}

}  // namespace vesora::InfoPages

namespace vesora::InfoPages {

int FilledPageToShow(const std::vector<const char*>& names, const std::vector<bool>& marks, int active) {
    if (active < 0 || active >= int(names.size()) || !Comun::Options().chbCambiarVentanaInfo) return -1;
    // Looks up a page's mark by its name. A name that is not found, or that lies past the end of
    // marks, counts as holding nothing; of two equal names the first decides.
    const auto marked = [&](std::string_view name) {
        for (std::size_t page = 0; page < names.size() && page < marks.size(); ++page)
            if (name == names[page]) return bool(marks[page]);
        return false;
    };
    // The leading :: is needed: the function of the same name in this namespace would otherwise
    // hide the one that works on names. The name it returns is turned back into an index below,
    // and an empty or unknown one gives -1.
    const std::string shown = ::vesora::FilledPageToShow(names[std::size_t(active)], marked);
    for (std::size_t page = 0; page < names.size(); ++page)
        if (!shown.empty() && shown == names[page]) return int(page);
    return -1;
}

}  // namespace vesora::InfoPages
