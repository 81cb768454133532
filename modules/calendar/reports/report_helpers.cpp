// The calendar's report layouts' shared colours, field texts and translation.
#include "modules/calendar/reports/report_helpers.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "foundation/translation.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/paint_types.h"

namespace vesora::InformesCalendario {

using namespace report;

namespace {

// The layout's captions as components of a form: labels by name.
class TReportTranslation final : public TTranslationTarget {
public:
    // Gathers the labels once, going through the layout's bands, the sub-details with their own
    // headers and footers, and the chain of child bands under them. A label added to the report
    // afterwards is not found. The pointers are borrowed from the report, which must outlive this
    // object.
    TReportTranslation(TQuickRep& report, std::string className) : className_(std::move(className)) {
        std::vector<TQRBand*> heads;
        for (TQRBandType type : {TQRBandType::rbPageHeader, TQRBandType::rbTitle, TQRBandType::rbColumnHeader,
                                 TQRBandType::rbGroupHeader, TQRBandType::rbDetail, TQRBandType::rbPageFooter})
            heads.push_back(report.Band(type));
        for (TQRBand* sub : report.SubDetails()) {
            heads.push_back(sub->HeaderBand);
            heads.push_back(sub);
            heads.push_back(sub->FooterBand);
        }
        // A band the layout does not have may be null here; the inner loop then simply runs zero
        // times. Labels without a name are left out, as no row could address them.
        for (TQRBand* head : heads)
            for (TQRBand* band = head; band != nullptr; band = band->ChildBand)
                for (const auto& item : band->Items())
                    if (auto* label = dynamic_cast<TQRLabel*>(item.get()); label != nullptr && !label->Name.empty())
                        labels_.push_back(label);
    }
    std::string ClassName() const override { return className_; }
    // The component's name is the class name without its first letter, so "TFormLista" gives
    // "FormLista". The class name must not be empty, because substr(1) would throw.
    std::string ComponentName() const override { return className_.substr(1); }
    bool IsDataModule() const override { return false; }
    bool Translated() const override { return translated_; }
    void SetTranslated() override { translated_ = true; }
    TTranslatedComponent FindComponent(const std::string& name) override {
        // Names match without regard to case. The sizes are compared first because std::equal
        // reads as many characters from other as name has, and the characters pass as unsigned
        // because tolower is undefined for negative values.
        const auto same = [&name](const std::string& other) {
            return other.size() == name.size() &&
                   std::equal(name.begin(), name.end(), other.begin(), [](unsigned char a, unsigned char b) {
                       return std::tolower(a) == std::tolower(b);
                   });
        };
        for (TQRLabel* label : labels_)
            if (same(label->Name)) return {label, label->Name};
        // An unknown name gives an empty component, whose null handle Apply then ignores.
        return {};
    }
    std::string Apply(const TTranslatedComponent& component, const std::string& property,
                      const std::string& text) override {
        // The handle was filled from a TQRLabel in FindComponent, so the cast returns to the same
        // type. Texts for properties other than the caption are dropped.
        if (component.Handle != nullptr && property == "Caption") static_cast<TQRLabel*>(component.Handle)->Caption = text;
        return {};
    }
    void SetCaption(const std::string&) override {}

private:
    std::string className_;
    std::vector<TQRLabel*> labels_;
    bool translated_ = false;
};

}  // namespace

std::uint32_t ReportColor(std::uint32_t stored) {
    const ui::Rgb rgb = ui::FromColorValue(stored);
    // Red moves from the low byte to the high one: a stored 0x000000FF becomes 0xFF0000.
    return static_cast<std::uint32_t>(rgb.R << 16 | rgb.G << 8 | rgb.B);
}

std::uint32_t TaskStateColor(int state) {
    static constexpr std::uint32_t kColours[] = {0x800080, 0x008000, 0x0000FF, 0x800000, 0x000000};
    // The state is checked before it indexes the table; -1 or 5 gives black, the same as state 4.
    return state >= 0 && state <= 4 ? kColours[state] : 0;
}

std::string FieldText(const TDataSet& data, const char* field) {
    const TField* value = data.FindField(field);
    if (value == nullptr || value->IsNull()) return {};
    // Memos print their text, not the grid's marker.
    const bool memo = value->DataType() == ftMemo || value->DataType() == ftFmtMemo;
    return memo ? value->AsString() : value->DisplayText();
}

int FieldInteger(const TDataSet& data, const char* field) {
    const TField* value = data.FindField(field);
    return value != nullptr && !value->IsNull() ? value->AsInteger() : 0;
}

bool FieldBlank(const TDataSet& data, const char* field) {
    // Null, missing and whitespace-only fields all count as blank, since FieldText turns the first
    // two into "".
    return FieldText(data, field).find_first_not_of(" \t\r\n") == std::string::npos;
}

TQRLabel& AddPageFooter(TQuickRep& report, double height) {
    TQRBand& footer = report.AddBand(TQRBandType::rbPageFooter, height);
    auto& above = footer.Add<TQRShape>();
    above.AlignToBand = true;
    above.Height = 0;
    auto& footerText = AddLabel(footer, 0, 63);
    footerText.Top = 1;
    auto& page = footer.Add<TQRSysData>();
    page.Data = TQRSysDataType::qrsPageNumber;
    page.Text = "Page ";
    page.AlignToBand = true;
    page.Alignment = TTextAlign::Center;
    page.Top = 1;
    page.Font = ArialFont(80);
    auto& when = footer.Add<TQRSysData>();
    when.Data = TQRSysDataType::qrsDateTime;
    when.AlignToBand = true;
    when.Alignment = TTextAlign::Right;
    when.Top = 1;
    when.Font = ArialFont(80);
    return footerText;
}

void TranslateReport(TQuickRep& report, const std::string& className) {
    // The target is made anew for each call, so its translated mark starts unset and its label
    // list matches the report as it stands now.
    TReportTranslation translation(report, className);
    Leer_Idioma(translation);
}

}  // namespace vesora::InformesCalendario
