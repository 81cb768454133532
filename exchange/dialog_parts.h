// What the exchange dialogs share: their texts filled in, the progress bar
// as the exchange routines drive it, and the separator and delimiter the
// user chose.
#pragma once

#include <QProgressBar>
#include <string>
#include <vector>

#include "foundation/util_vdb.h"

class QCheckBox;
class QLineEdit;

namespace vesora {

class TRadioGroup;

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

// The separator of the radio group (semicolon, tab, the edit's first
// character or a semicolon when it is empty) and the delimiter (the edit's
// first character, a double quote when it is empty, none when unchecked),
// as texts for CheckSeparators.
std::string ChosenSeparator(const TRadioGroup& group, const QLineEdit& edit);
std::string ChosenDelimiter(const QCheckBox& check, const QLineEdit& edit);

}  // namespace Exchange
}  // namespace vesora
