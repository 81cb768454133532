// THelpWindow: the window that shows the user's guide. On the left, three
// pages: "Sommaire" (the contents tree), "Index" (the alphabetical index and
// the field that finds an entry as the user types) and "Rechercher" (the
// pages that hold every word typed); on the right the page itself, whose
// links lead to other pages. The toolbar goes back and forward through the
// pages seen, home to the first page of the contents, and prints the page
// shown. All the rules are in THelpBook (help_book.h); the window shows them.
//
// The window is modeless and lives until its owner frees it; closing it only
// hides it.
#pragma once

#include <QWidget>
#include <string>

#include "shell/help/help_book.h"

class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace vesora::help {

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Reads the guide from folder when it is not the folder already read.
    // False when it cannot (Book().Error() says why); the window is then empty.
    bool Load(const std::string& folder);
    const THelpBook& Book() const { return book_; }

    // Shows the page topic opens (help_book.h); topic 0 changes nothing.
    void ShowTopic(int topic);
    // Shows the contents, or the index with text typed in its field; the
    // page shown stays, or the home page when none is shown yet.
    void ShowContents();
    void ShowIndex(const std::string& text = {});
    // Shows a page of the guide by its file name.
    void ShowPage(const std::string& file);
    // The file name of the page shown ("" before the first).
    std::string CurrentPage() const;
    // Prints the page shown, after the print dialog.
    void Print();

    // --- Components ------------------------------------------------------------------------------
    QAction* AccAtras;
    QAction* AccAdelante;
    QAction* AccInicio;
    QAction* AccImprimir;
    QTabWidget* PageControl;
    QTreeWidget* tvSumario;
    QLineEdit* edIndice;
    QListWidget* lbIndice;
    QLineEdit* edBuscar;
    QPushButton* BtnBuscar;
    QListWidget* lbResultados;
    QTextBrowser* Navegador;

private:
    void FillContents();
    void FillIndex();
    void RunSearch();
    void OpenListedPage(const QListWidget& list);
    void SelectInContents(const QUrl& source);
    void RaiseWindow();

    THelpBook book_;
    bool loaded_ = false;
};

}  // namespace vesora::help
