// The line spacing fields of the paragraph and style dialogs: single, one
// and a half, double, at least or exactly so many points, or a multiple of
// lines.
#pragma once

#include <QFormLayout>

#include "platform/richtext/rtf_content.h"

class QComboBox;
class QDoubleSpinBox;

namespace vesora::notes {

class TLineSpacingFields {
public:
    TLineSpacingFields(QWidget* owner, QFormLayout* layout, const richtext::TParagraph& paragraph);
    // Sets LineSpacing and LineMultiple of the paragraph.
    void Result(richtext::TParagraph& paragraph) const;

private:
    QComboBox* kind_;
    QDoubleSpinBox* value_;
};

}  // namespace vesora::notes
