/*
 * Builds the common parts of step-by-step exchange dialogs and keeps the assignment of fields to
 * file columns. The builder functions create widgets parented to the dialog or page, so Qt deletes
 * them with it, and hand back pointers to them. ChosenSeparator and ChosenDelimiter later read the
 * controls made by AddSeparatorControls and rely on the order of its radio items. FillText
 * composes the proposed file name and the questions about folders and files. TColumnMapping moves
 * names between the fields still offered and an ordered list of columns, which MappedFields
 * finally turns into field names.
 */
#include "exchange/dialog_parts.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "foundation/date_texts.h"
#include "foundation/file_utils.h"
#include "foundation/folders.h"
#include "foundation/forms/radio_group.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/program_identity.h"
#include "platform/os/date_time.h"
#include "platform/os/text_case.h"

namespace vesora::Exchange {

// Markers take the values in order, %s and %d alike since the values are already text. Markers
// left over once the values run out stay as written: "%s (%d)" with the single value A gives "A
// (%d)". Inserted values are not scanned again, so a %s within a file path does no harm to the
// following markers.
std::string FillText(const std::string& text, const std::vector<std::string>& values) {
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') &&
            next < values.size()) {
            result += values[next++];
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

// The page area has stretch 1 and takes the spare height. No button is connected here, and LblInfo
// is left empty.
TWizardFrame BuildWizardFrame(QDialog& dialog, const char* acceptCaption) {
    auto* layout = new QVBoxLayout(&dialog);
    TWizardFrame frame{};
    frame.LblInfo = new QLabel(&dialog);
    frame.LblInfo->setObjectName("LblInfo");
    frame.LblInfo->setWordWrap(true);
    layout->addWidget(frame.LblInfo);
    frame.PageControl = new QStackedWidget(&dialog);
    frame.PageControl->setObjectName("PageControl");
    layout->addWidget(frame.PageControl, 1);
    auto button = [&dialog](const char* name, const char* caption) {
        auto* made = new QPushButton(QString::fromUtf8(caption), &dialog);
        made->setObjectName(name);
        return made;
    };
    frame.BtnCancelar = button("BtnCancelar", "&Annuler");
    frame.BtnAnterior = button("BtnAnterior", "< &Précédent");
    frame.BtnSiguiente = button("BtnSiguiente", "&Suivant >");
    frame.BtnAceptar = button("BtnAceptar", acceptCaption);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(frame.BtnCancelar);
    buttons->addStretch();
    buttons->addWidget(frame.BtnAnterior);
    buttons->addWidget(frame.BtnSiguiente);
    buttons->addWidget(frame.BtnAceptar);
    layout->addLayout(buttons);
    return frame;
}

std::string ModuleName(int module) {
    const auto& names = Comun::ModuleNames();
    return module >= 0 && std::size_t(module) < names.size() ? names[module] : "";
}

// A page's index in the stack follows the order of these calls. The returned layout is already
// installed on the page, which owns it.
QVBoxLayout* AddWizardPage(QStackedWidget& pages, QWidget*& page, const char* name) {
    page = new QWidget(&pages);
    page->setObjectName(name);
    pages.addWidget(page);
    return new QVBoxLayout(page);
}

// The item order is a contract with ChosenSeparator: 0 semicolon, 1 tab, 2 the character in
// edSeparador. That edit starts read-only to agree with the initial choice of 0.
TSeparatorControls AddSeparatorControls(QWidget& page, QBoxLayout& layout) {
    TSeparatorControls controls{};
    controls.rgSeparador = new TRadioGroup(&page);
    controls.rgSeparador->setObjectName("rgSeparador");
    controls.rgSeparador->setTitle(QString::fromUtf8("Séparateur"));
    controls.rgSeparador->SetItems(
        {QString::fromUtf8("Point-virgule"), QString::fromUtf8("Tabulation"), QString::fromUtf8("Autre")});
    controls.rgSeparador->SetItemIndex(0);
    layout.addWidget(controls.rgSeparador);
    controls.edSeparador = new QLineEdit("|", &page);
    controls.edSeparador->setObjectName("edSeparador");
    controls.edSeparador->setMaxLength(1);
    controls.edSeparador->setReadOnly(true);
    layout.addWidget(controls.edSeparador);
    controls.cbDelimTexto = new QCheckBox(QString::fromUtf8("Délimiteur de texte"), &page);
    controls.cbDelimTexto->setObjectName("cbDelimTexto");
    controls.cbDelimTexto->setChecked(true);
    layout.addWidget(controls.cbDelimTexto);
    controls.edDelimTexto = new QLineEdit("\"", &page);
    controls.edDelimTexto->setObjectName("edDelimTexto");
    controls.edDelimTexto->setMaxLength(1);
    layout.addWidget(controls.edDelimTexto);
    // The two pointers are captured by value because controls is a local that is gone when a click
    // arrives.
    controls.rgSeparador->OnClick = [group = controls.rgSeparador, edit = controls.edSeparador] {
        edit->setReadOnly(group->ItemIndex() != 2);
    };
    return controls;
}

// The extension is appended as given, so it must bring its own dot. Without a computer name a
// shorter pattern is used, which leaves no stray "PC-" or double space. Title T, module M, count
// 12, computer X and date D give "T M (12) PC-X D".
std::string ProposedFileName(const std::string& moduleName, int count, const std::string& extension) {
    const std::string computer = UtilSistema::QueryComputerName();
    const std::string date = UtilSistema::FormatDateShortInWords(false, Now());
    const std::string title = Versiones::GetProgramTitle();
    const std::string name =
        computer.empty() ? FillText("%s %s (%s) %s", {title, moduleName, std::to_string(count), date})
                         : FillText("%s %s (%s) %s %s",
                                    {title, moduleName, std::to_string(count), "PC-" + computer, date});
    return name + extension;
}

bool ConfirmTargetFolder(Avisos::TMessageBoxes& boxes, const std::string& folder) {
    if (UtilSistema::DirectoryExists(folder)) return true;
    if (!boxes.AskQuestion(
            "", FillText("Le répertoire suivant n'existe pas :\r%s\r\rDésirez vous le créer ?", {folder}),
            true, Avisos::mkConfirmation, Avisos::bsYesNo))
        return false;
    // The error_code form reports failure without throwing. Only the last folder of the path is
    // created, so a missing parent ends in the error message and false.
    std::error_code error;
    if (std::filesystem::create_directory(folder, error) && !error) return true;
    boxes.ShowMessageBox("", FillText("On ne peut pas créer le répertoire suivant :\r\r%s", {folder}),
                         Avisos::mkError);
    return false;
}

// A path that does not exist needs no question. Nothing is deleted or written here.
bool ConfirmOverwrite(Avisos::TMessageBoxes& boxes, const std::string& path) {
    return !std::filesystem::exists(path) ||
           boxes.AskQuestion(
               "", FillText("Le fichier suivant existe déjà :\r%s\r\rDésirez-vous l'écraser ?", {path}), true,
               Avisos::mkConfirmation, Avisos::bsYesNo);
}

// Keeps the range from being inverted: 1 and 0 become 1 to 1.
void TBarProgress::SetRange(int minimum, int maximum) {
    bar_.setRange(minimum, std::max(minimum, maximum));
}

// The edit counts only for item 2; its text is ignored otherwise. An accented letter comes back as
// two UTF-8 bytes, which CheckSeparators refuses.
std::string ChosenSeparator(const TRadioGroup& group, const QLineEdit& edit) {
    switch (group.ItemIndex()) {
        case 1:
            return "\t";
        case 2:
            return edit.text().isEmpty() ? ";" : edit.text().left(1).toStdString();
        default:
            return ";";
    }
}

// An empty result means no delimiter and comes only from the unchecked box, since an empty edit
// falls back to the double quote.
std::string ChosenDelimiter(const QCheckBox& check, const QLineEdit& edit) {
    if (!check.isChecked()) return "";
    return edit.text().isEmpty() ? "\"" : edit.text().left(1).toStdString();
}

}  // namespace vesora::Exchange

namespace vesora::Exchange {

namespace {
// Gives the index of an entry that still exists after removals: 4 in a list of 3 becomes 2, and an
// empty list gives -1.
int Bounded(int index, std::size_t size) {
    return size == 0 ? -1 : std::min(index, int(size) - 1);
}
}  // namespace

// displayNames_ and fieldNames_ run in parallel, and MappedFields indexes one by a position in the
// other. Field names of a different count are therefore dropped and the displayed ones serve for
// both. The placeholder stands first in source_ and stays there.
TColumnMapping::TColumnMapping(const std::vector<std::string>& fields, std::vector<std::string> fieldNames)
    : displayNames_(fields),
      fieldNames_(fieldNames.size() == fields.size() ? std::move(fieldNames) : fields) {
    source_.push_back(kPlaceholder);
    source_.insert(source_.end(), fields.begin(), fields.end());
}

// Copies upwards to keep the list order, then erases downwards so that the remaining indexes stay
// valid. From placeholder, A, B, C the selection 3, 1 appends A, C, leaves placeholder, B and
// returns 1. The placeholder is copied but not removed, so it can fill several columns. Each index
// must occur once, as a repeat would erase the entry that moved into its place.
int TColumnMapping::Include(std::vector<int> selected) {
    std::sort(selected.begin(), selected.end());
    if (selected.empty()) return Bounded(0, source_.size());
    const int first = selected.front();
    for (const int index : selected)
        if (index >= 0 && std::size_t(index) < source_.size()) destination_.push_back(source_[index]);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it >= 0 && std::size_t(*it) < source_.size() && source_[*it] != kPlaceholder)
            source_.erase(source_.begin() + *it);
    return Bounded(first, source_.size());
}

// The reverse of Include, except that placeholders are simply dropped, source_ having its own.
// Returned fields go to the end of source_, not to their former place.
int TColumnMapping::Exclude(std::vector<int> selected) {
    std::sort(selected.begin(), selected.end());
    if (selected.empty()) return Bounded(0, destination_.size());
    const int first = selected.front();
    for (const int index : selected)
        if (index >= 0 && std::size_t(index) < destination_.size() && destination_[index] != kPlaceholder)
            source_.push_back(destination_[index]);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it >= 0 && std::size_t(*it) < destination_.size())
            destination_.erase(destination_.begin() + *it);
    return Bounded(first, destination_.size());
}

void TColumnMapping::IncludeAll() {
    for (const std::string& entry : source_)
        if (entry != kPlaceholder) destination_.push_back(entry);
    source_ = {kPlaceholder};
}

// Appends exactly one entry per column, a placeholder where no field matches, so positions agree
// with the file's columns if destination_ was empty before. A matched field is used up: with
// fields A and B, the columns A, X, A give A and two placeholders.
void TColumnMapping::IncludeColumns(const std::vector<std::string>& columns) {
    for (const std::string& column : columns) {
        const auto offered = std::find_if(
            source_.begin(), source_.end(),
            [&column](const std::string& entry) { return entry != kPlaceholder && SameText(entry, column); });
        if (offered == source_.end()) {
            destination_.push_back(kPlaceholder);
            continue;
        }
        // The copy must precede the erase, which invalidates offered.
        destination_.push_back(*offered);
        source_.erase(offered);
    }
}

// True only while the field is still unassigned; the placeholder does not count, even when asked
// for by name.
bool TColumnMapping::Offers(const std::string& name) const {
    return std::any_of(source_.begin(), source_.end(), [&name](const std::string& entry) {
        return entry != kPlaceholder && SameText(entry, name);
    });
}

void TColumnMapping::ExcludeAll() {
    for (const std::string& entry : destination_)
        if (entry != kPlaceholder) source_.push_back(entry);
    destination_.clear();
}

// Swaps two entries rather than shifting those between: A, B, C with index 0 and delta 2 becomes
// C, B, A. The result is the entry's new index, or the old one when the move would leave the list.
int TColumnMapping::Move(int index, int delta) {
    const int target = index + delta;
    if (index < 0 || std::size_t(index) >= destination_.size() || target < 0 ||
        std::size_t(target) >= destination_.size())
        return index;
    std::swap(destination_[index], destination_[target]);
    return target;
}

bool TColumnMapping::MapsAnyField() const {
    return std::any_of(destination_.begin(), destination_.end(),
                       [](const std::string& entry) { return entry != kPlaceholder; });
}

// Looks for the displayed name, spelled exactly, whereas Offers compares with SameText.
bool TColumnMapping::Maps(const std::string& name) const {
    return std::find(destination_.begin(), destination_.end(), name) != destination_.end();
}

// Gives one string per column, in column order and empty for a placeholder, so a position in the
// result is a column number. If Prix is displayed for the field PRIX, the columns Prix,
// placeholder give PRIX and an empty string.
std::vector<std::string> TColumnMapping::MappedFields() const {
    std::vector<std::string> fields;
    for (const std::string& entry : destination_) {
        const auto shown = std::find(displayNames_.begin(), displayNames_.end(), entry);
        fields.push_back(entry == kPlaceholder || shown == displayNames_.end()
                             ? std::string()
                             : fieldNames_[std::size_t(shown - displayNames_.begin())]);
    }
    return fields;
}

}  // namespace vesora::Exchange
