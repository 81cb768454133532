// The window of the user's guide (help_window.h).
#include "shell/help/help_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

#include "foundation/program_identity.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::help {

namespace {

// Shows the guide in a text browser beside three tabs: contents, index and search. Each row of the
// tabs carries its page's file name under this role, and opening a row goes through ShowPage,
// which loads the page and brings the window forward. The way back runs through the browser's
// sourceChanged signal, which selects the page in the contents tree. Load must have filled the
// book before the Show methods have anything to show.
constexpr int kPageRole = Qt::UserRole;

// Stacks the widgets from top to bottom in the order given; the layout makes them children of the
// new page, which then owns them.
QWidget* Column(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    for (QWidget* widget : widgets) layout->addWidget(widget);
    return page;
}

}  // namespace

// Qt::Window makes this a window of its own even with a parent; the parent then owns it and keeps
// it among its windows.
THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FormAyuda");
    setWindowTitle(ui::Q("Aide de " + Versiones::GetProgramTitle()));
    resize(900, 650);

    auto* bar = new QToolBar(this);
    bar->setObjectName("tbAyuda");
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    AccAtras = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), "&Précédent");
    AccAtras->setObjectName("AccAtras");
    AccAtras->setShortcut(QKeySequence::Back);
    AccAdelante = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), "&Suivant");
    AccAdelante->setObjectName("AccAdelante");
    AccAdelante->setShortcut(QKeySequence::Forward);
    AccInicio = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), "&Accueil");
    AccInicio->setObjectName("AccInicio");
    AccImprimir = bar->addAction(style()->standardIcon(QStyle::SP_FileIcon), "&Imprimer...");
    AccImprimir->setObjectName("AccImprimir");
    AccImprimir->setShortcut(QKeySequence::Print);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    tvSumario = new QTreeWidget(PageControl);
    tvSumario->setObjectName("tvSumario");
    tvSumario->setHeaderHidden(true);
    PageControl->addTab(Column(PageControl, {tvSumario}), "&Sommaire");

    auto* indexLabel = new QLabel("&Tapez le mot recherché :", PageControl);
    edIndice = new QLineEdit(PageControl);
    edIndice->setObjectName("edIndice");
    // The buddy makes the label's Alt letter put the focus in the edit field.
    indexLabel->setBuddy(edIndice);
    lbIndice = new QListWidget(PageControl);
    lbIndice->setObjectName("lbIndice");
    PageControl->addTab(Column(PageControl, {indexLabel, edIndice, lbIndice}), "&Index");

    auto* searchLabel = new QLabel("Tapez les &mots à rechercher :", PageControl);
    edBuscar = new QLineEdit(PageControl);
    edBuscar->setObjectName("edBuscar");
    searchLabel->setBuddy(edBuscar);
    BtnBuscar = new QPushButton("&Rechercher", PageControl);
    BtnBuscar->setObjectName("BtnBuscar");
    lbResultados = new QListWidget(PageControl);
    lbResultados->setObjectName("lbResultados");
    PageControl->addTab(Column(PageControl, {searchLabel, edBuscar, BtnBuscar, lbResultados}), "R&echercher");

    Navegador = new QTextBrowser(this);
    Navegador->setObjectName("Navegador");
    // Links are followed in this browser and not handed to the desktop's web browser.
    Navegador->setOpenExternalLinks(false);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(PageControl);
    splitter->addWidget(Navegador);
    // The browser, at position 1, takes the extra width when the window grows, while the tabs keep
    // theirs.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 600});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(splitter, 1);

    // There is no history yet, and the browser's signals connected below enable the two actions
    // once there is.
    AccAtras->setEnabled(false);
    AccAdelante->setEnabled(false);
    connect(AccAtras, &QAction::triggered, Navegador, &QTextBrowser::backward);
    connect(AccAdelante, &QAction::triggered, Navegador, &QTextBrowser::forward);
    connect(AccInicio, &QAction::triggered, this, [this] { ShowPage(book_.HomePage()); });
    connect(AccImprimir, &QAction::triggered, this, &THelpWindow::Print);
    connect(Navegador, &QTextBrowser::backwardAvailable, AccAtras, &QAction::setEnabled);
    connect(Navegador, &QTextBrowser::forwardAvailable, AccAdelante, &QAction::setEnabled);
    // This signal also comes for links and for back and forward, so the tree follows the reader
    // however the page was reached.
    connect(Navegador, &QTextBrowser::sourceChanged, this, [this](const QUrl& source) { SelectInContents(source); });
    // Activation covers the keyboard, and the click handler below covers a single click. Where
    // both fire for one gesture, the second does no harm, as ShowPage does not load the current
    // page again.
    connect(tvSumario, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (const QString page = item->data(0, kPageRole).toString(); !page.isEmpty()) ShowPage(ui::S(page));
    });
    connect(tvSumario, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (const QString page = item->data(0, kPageRole).toString(); !page.isEmpty()) ShowPage(ui::S(page));
    });
    // textEdited comes from typing and not from setText. With no match the current row stays where
    // it was.
    connect(edIndice, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int found = book_.FindInIndex(ui::S(text));
        if (found >= 0) lbIndice->setCurrentRow(found);
    });
    connect(edIndice, &QLineEdit::returnPressed, this, [this] { OpenListedPage(*lbIndice); });
    connect(lbIndice, &QListWidget::itemActivated, this, [this] { OpenListedPage(*lbIndice); });
    connect(lbIndice, &QListWidget::itemClicked, this, [this] { OpenListedPage(*lbIndice); });
    connect(edBuscar, &QLineEdit::returnPressed, this, &THelpWindow::RunSearch);
    connect(BtnBuscar, &QPushButton::clicked, this, &THelpWindow::RunSearch);
    connect(lbResultados, &QListWidget::itemActivated, this, [this] { OpenListedPage(*lbResultados); });
    connect(lbResultados, &QListWidget::itemClicked, this, [this] { OpenListedPage(*lbResultados); });
}

bool THelpWindow::Load(const std::string& folder) {
    // The flag is needed beside the folder: a failed Load leaves the folder set in the book, and
    // the next request must try again.
    if (loaded_ && book_.Folder() == folder) return true;
    loaded_ = book_.Load(folder);
    Navegador->clear();
    Navegador->clearHistory();
    Navegador->setSearchPaths({ui::Q(folder)});
    // The tree and the index are refilled after a failure too; the book is then empty, and so are
    // they.
    FillContents();
    FillIndex();
    lbResultados->clear();
    return loaded_;
}

void THelpWindow::FillContents() {
    tvSumario->clear();
    std::vector<QTreeWidgetItem*> parents;
    for (const THelpContentsEntry& entry : book_.Contents()) {
        // parents holds the chain of items down to the last one added. Levels 0, 1, 1 give an item
        // and two children: the second child cuts the chain back to one before it is added. A
        // level that jumps too deep is held to one below the previous item, so resize never adds
        // null parents.
        const std::size_t level = std::min<std::size_t>(std::size_t(entry.Level), parents.size());
        parents.resize(level);
        auto* item = parents.empty() ? new QTreeWidgetItem(tvSumario) : new QTreeWidgetItem(parents.back());
        item->setText(0, ui::Q(entry.Title));
        item->setData(0, kPageRole, ui::Q(entry.Page));
        if (entry.Page.empty()) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
        }
        parents.push_back(item);
    }
    tvSumario->expandAll();
}

// A word several pages share shows once for each, with the page's title.
void THelpWindow::FillIndex() {
    lbIndice->clear();
    const std::vector<THelpIndexEntry>& index = book_.Index();
    for (std::size_t i = 0; i < index.size(); ++i) {
        // Comparing neighbours is enough because the index is sorted and equal texts stand
        // together.
        const bool shared = (i > 0 && index[i - 1].Text == index[i].Text) ||
                            (i + 1 < index.size() && index[i + 1].Text == index[i].Text);
        const std::string text = shared ? index[i].Text + " (" + book_.Page(index[i].Page)->Title + ")" : index[i].Text;
        // One row per entry, in the order of Index(): the position FindInIndex returns is used
        // directly as the row number.
        auto* item = new QListWidgetItem(ui::Q(text), lbIndice);
        item->setData(kPageRole, ui::Q(index[i].Page));
    }
}

void THelpWindow::RunSearch() {
    lbResultados->clear();
    const std::vector<THelpSearchHit> hits = book_.Search(ui::S(edBuscar->text()));
    for (const THelpSearchHit& hit : hits) {
        auto* item = new QListWidgetItem(ui::Q(hit.Title), lbResultados);
        item->setData(kPageRole, ui::Q(hit.Page));
    }
    // The message row carries no page, so OpenListedPage ignores it. Otherwise the first hit is
    // made current but not opened.
    if (hits.empty())
        new QListWidgetItem("Aucune page ne contient ces mots.", lbResultados);
    else
        lbResultados->setCurrentRow(0);
}

void THelpWindow::OpenListedPage(const QListWidget& list) {
    if (const QListWidgetItem* item = list.currentItem())
        if (const QString page = item->data(kPageRole).toString(); !page.isEmpty()) ShowPage(ui::S(page));
}

// The browser tells the new page before it answers source() with it.
void THelpWindow::SelectInContents(const QUrl& source) {
    const QString page = source.fileName();
    if (page.isEmpty()) return;
    // The first row with this page wins, and a page missing from the contents leaves the selection
    // alone. Making an item current sends neither itemClicked nor itemActivated, so this does not
    // lead back into ShowPage.
    for (QTreeWidgetItemIterator it(tvSumario); *it; ++it)
        if ((*it)->data(0, kPageRole).toString() == page) {
            tvSumario->setCurrentItem(*it);
            return;
        }
}

void THelpWindow::RaiseWindow() {
    // show() alone would leave a minimized window minimized.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void THelpWindow::ShowPage(const std::string& file) {
    if (book_.Page(file) == nullptr) return;
    // The current page is not loaded again, so the reader keeps the place in the text. The window
    // still comes forward.
    if (CurrentPage() != file) Navegador->setSource(QUrl::fromLocalFile(ui::Q(book_.PathOf(file))));
    RaiseWindow();
}

void THelpWindow::ShowTopic(int topic) {
    const std::string page = book_.PageOfTopic(topic);
    // Topic 0 ends here, before the tab is changed or the window raised.
    if (page.empty()) return;
    PageControl->setCurrentIndex(0);
    ShowPage(page);
}

void THelpWindow::ShowContents() {
    PageControl->setCurrentIndex(0);
    // The contents start at the guide's first page, whatever was read last.
    ShowPage(book_.HomePage());
    // ShowPage returns without raising the window when the book has no home page. The focus is set
    // after this, once the window is shown.
    RaiseWindow();
    tvSumario->setFocus();
}

void THelpWindow::ShowIndex(const std::string& text) {
    PageControl->setCurrentIndex(1);
    // A page already being read stays; the home page just fills an empty browser.
    if (CurrentPage().empty()) ShowPage(book_.HomePage());
    edIndice->setText(ui::Q(text));
    // setText does not set off the typing handler, so the row is chosen here. An empty text picks
    // the first row.
    if (const int found = book_.FindInIndex(text); found >= 0) lbIndice->setCurrentRow(found);
    RaiseWindow();
    edIndice->setFocus();
}

std::string THelpWindow::CurrentPage() const {
    // The file name alone, without folder or anchor, so "contacts.html#top" compares equal to the
    // book's "contacts.html".
    return ui::S(Navegador->source().fileName());
}

void THelpWindow::Print() {
    if (CurrentPage().empty()) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(ui::Q(book_.Page(CurrentPage())->Title));
    // The dialog writes the user's choices into this printer, so it must run before the page is
    // printed; cancelling prints nothing.
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName("PrintDialog");
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    Navegador->print(&printer);
}

}  // namespace vesora::help
