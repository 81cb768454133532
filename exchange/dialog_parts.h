// What the exchange dialogs share: their texts filled in, the progress bar
// as the exchange routines drive it, and the separator and delimiter the
// user chose.
#pragma once

#include <QProgressBar>
#include <string>
#include <vector>

#include "foundation/util_vdb.h"

class QBoxLayout;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vesora {

class TRadioGroup;

namespace Avisos {
class TMessageBoxes;
}

namespace Exchange {

// The text with each "%s" or "%d" replaced by the next value, in order.
std::string FillText(const std::string& text, const std::vector<std::string>& values);

class TBarProgress : public UtilVdb::TProgress {
public:
    explicit TBarProgress(QProgressBar& bar) : bar_(bar) {}
    void SetRange(int minimum, int maximum) override;
    void SetPosition(int position) override { bar_.setValue(position); }
    int Position() const override { return bar_.value(); }
    int Maximum() const override { return bar_.maximum(); }

private:
    QProgressBar& bar_;
};

// The frame every exchange wizard shares: the information text on top, the
// pages without tabs, and the four buttons below.
struct TWizardFrame {
    QLabel* LblInfo;
    QStackedWidget* PageControl;
    QPushButton *BtnCancelar, *BtnAnterior, *BtnSiguiente, *BtnAceptar;
};
TWizardFrame BuildWizardFrame(QDialog& dialog, const char* acceptCaption);
// The module's name ("Adresses"), empty for an unknown module.
std::string ModuleName(int module);

// A page of the frame, named, with its vertical layout.
QVBoxLayout* AddWizardPage(QStackedWidget& pages, QWidget*& page, const char* name);

// The separator and delimiter choice of the text pages, added to layout:
// semicolon first, the edit read-only until "other" is chosen.
struct TSeparatorControls {
    TRadioGroup* rgSeparador;
    QLineEdit* edSeparador;
    QCheckBox* cbDelimTexto;
    QLineEdit* edDelimTexto;
};
TSeparatorControls AddSeparatorControls(QWidget& page, QBoxLayout& layout);

// The proposed name of an exported file: the program's title, the module's
// name, the record count, "PC-" and the computer's name when known, today's
// date in short words, then the extension.
std::string ProposedFileName(const std::string& moduleName, int count, const std::string& extension);

// The folder of an export exists, or the user agreed to create it and it
// was made (else its box was shown).
bool ConfirmTargetFolder(Avisos::TMessageBoxes& boxes, const std::string& folder);
// The file does not exist, or the user agreed to replace it.
bool ConfirmOverwrite(Avisos::TMessageBoxes& boxes, const std::string& path);

// The separator of the radio group (semicolon, tab, the edit's first
// character or a semicolon when it is empty) and the delimiter (the edit's
// first character, a double quote when it is empty, none when unchecked),
// as texts for CheckSeparators.
std::string ChosenSeparator(const TRadioGroup& group, const QLineEdit& edit);
std::string ChosenDelimiter(const QCheckBox& check, const QLineEdit& edit);

}  // namespace Exchange
}  // namespace vesora

namespace vesora::Exchange {

// The column mapping of a text import: Source holds the module's fields not
// mapped yet, with the placeholder "[Ne pas importer ce champ]" first, which
// is copied and never leaves; Destination lists the file's columns in order.
// Each move returns the index to select in the list it took entries from
// (the former position of the first one moved, bounded by the list; -1 when
// the list is empty).
class TColumnMapping {
public:
    static constexpr const char* kPlaceholder = "[Ne pas importer ce champ]";

    // fields: the import targets' display names, in field order;
    // fieldNames: their field names (the display names when not given).
    explicit TColumnMapping(const std::vector<std::string>& fields, std::vector<std::string> fieldNames = {});

    const std::vector<std::string>& Source() const { return source_; }
    const std::vector<std::string>& Destination() const { return destination_; }

    int Include(std::vector<int> selected);
    int Exclude(std::vector<int> selected);
    void IncludeAll();
    // Appends one entry per column of the file, in order: the field offered
    // under the column's name (any case), or the placeholder where no field
    // is offered under it; fields no column names stay in Source. The names
    // of a header line, or of the columns the program's own export writes,
    // so map that file field for field.
    void IncludeColumns(const std::vector<std::string>& columns);
    // Whether a field not mapped yet is offered under name (any case).
    bool Offers(const std::string& name) const;
    void ExcludeAll();
    // Moves one entry of Destination by delta (-1 up, +1 down); its new index.
    int Move(int index, int delta);

    // Whether Destination maps anything but placeholders, and holds name.
    bool MapsAnyField() const;
    bool Maps(const std::string& name) const;
    // The field name of each entry of Destination, empty for the placeholder:
    // the import's column list.
    std::vector<std::string> MappedFields() const;

private:
    std::vector<std::string> source_, destination_;
    std::vector<std::string> displayNames_, fieldNames_;
};

}  // namespace vesora::Exchange
