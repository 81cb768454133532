/*
 * Shows a paragraph's line spacing as a kind and a number, and Result writes the pair back.
 * Multiples are stored as 240 to the line with LineMultiple set. Point spacings are stored as
 * twentieths of a point, positive for at least and negative for exactly.
 */
#include "modules/notes/doc_line_spacing.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <cmath>
#include <cstdlib>

namespace vesora::notes {

namespace {

// These values are the combo's row indexes, so their order must match the items the constructor
// adds.
enum { kSingle, kOneAndHalf, kDouble, kAtLeast, kExactly, kMultiple };
constexpr int kTwipsPerPoint = 20, kLine = 240;

}  // namespace

TLineSpacingFields::TLineSpacingFields(QWidget* owner, QFormLayout* layout, const richtext::TParagraph& p) {
    kind_ = new QComboBox(owner);
    kind_->setObjectName("cbInterligne");
    kind_->addItems({"Simple", "1,5 ligne", "Double", "Au moins", "Exactement", "Multiple"});
    value_ = new QDoubleSpinBox(owner);
    value_->setObjectName("edInterligne");
    value_->setRange(0, 1584);
    value_->setDecimals(2);
    int kind = kSingle;
    double value = 0;
    if (p.LineMultiple && p.LineSpacing > 0) {
        kind = p.LineSpacing == 360 ? kOneAndHalf : p.LineSpacing == 480 ? kDouble : kMultiple;
        value = double(p.LineSpacing) / kLine;
    } else if (!p.LineMultiple && p.LineSpacing != 0) {
        // The sign picks the kind: -240 shows as Exactement with 12 points.
        kind = p.LineSpacing > 0 ? kAtLeast : kExactly;
        value = double(std::abs(p.LineSpacing)) / kTwipsPerPoint;
    }
    kind_->setCurrentIndex(kind);
    value_->setValue(value);
    layout->addRow("Interligne", kind_);
    layout->addRow("De (pt, ou lignes pour Multiple)", value_);
}

void TLineSpacingFields::Result(richtext::TParagraph& p) const {
    const double value = value_->value();
    // Simple is the cleared pair, so an index without a case falls back to it.
    p.LineSpacing = 0;
    p.LineMultiple = false;
    switch (kind_->currentIndex()) {
        case kOneAndHalf: p.LineSpacing = 360, p.LineMultiple = true; break;
        case kDouble: p.LineSpacing = 480, p.LineMultiple = true; break;
        case kAtLeast: p.LineSpacing = int(std::lround(value * kTwipsPerPoint)); break;
        case kExactly: p.LineSpacing = -int(std::lround(value * kTwipsPerPoint)); break;
        case kMultiple:
            p.LineSpacing = int(std::lround(value * kLine));
            // A multiple that rounds to 0 becomes Simple, as 0 lines has no meaning here.
            p.LineMultiple = p.LineSpacing != 0;
            break;
        default: break;
    }
}

}  // namespace vesora::notes
