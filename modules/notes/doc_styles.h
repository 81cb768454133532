// The document editor's paragraph styles and the small dialogs that set
// formats: a style's whole look (characters, paragraph, tab stops and
// borders) edited in one dialog and laid over the paragraphs that use it.
#pragma once

#include <QFormLayout>
#include <QString>
#include <QTextBlock>
#include <vector>

#include "foundation/forms/base_form.h"
#include "platform/richtext/rtf_content.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

namespace vesora::notes {

// A small dialog of the editor's: its fields in a form, then "&Valider".
class TFieldsDialog final : public tFormBase {
public:
    TFieldsDialog(QWidget* owner, const char* name, const char* title);
    bool Run();
    QFormLayout* Fields;
};

// Tab stops typed in centimetres, separated by ";" (a decimal comma is
// read as a point), in order; positions off the paper are dropped. And the
// same list shown back.
std::vector<double> TabStopsFromText(const QString& text);
QString TabStopsText(const std::vector<double>& centimetres);

// The fields of a paragraph's borders: the four sides, one line style,
// width and distance for all of them; each side keeps its colour.
class TBorderFields {
public:
    TBorderFields(QWidget* owner, QFormLayout* layout, const richtext::TParagraphBorders& borders);
    richtext::TParagraphBorders Result() const;

private:
    richtext::TParagraphBorders borders_;
    QCheckBox* sides_[4];
    QComboBox* style_;
    QDoubleSpinBox *width_, *space_;
};

// The one-style dialog: name, font, size, bold, italic, underline kind,
// strike-out, position, colours; alignment, indents, spacing, tab stops,
// page break before, borders and background. False when cancelled or when
// a colour is not understood (a French message says which; the style is
// unchanged).
bool EditStyleDialog(QWidget* owner, richtext::TStyle& style);

// A paragraph takes a style: its number, the style's paragraph formats and,
// over every piece of its text, the style's character formats (links,
// fields and pictures stay what they are).
void ApplyStyleToBlock(const QTextBlock& block, const richtext::TStyle& style);

}  // namespace vesora::notes
