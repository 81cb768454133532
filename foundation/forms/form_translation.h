// The translation of a form's components, by kind (the first kind that
// matches, from the top):
//   actions and menu items           "Caption", "Hint"
//   combo boxes                      "Hint", "Items" (the list replaced)
//   tab bars and tab pages           "Hint", "Items" (the tab texts)
//   radio groups                     "Caption", "Hint", "Items" (the buttons replaced)
//   group boxes of radio buttons     "Caption", "Items" only with one line per button
//   date and calculator buttons      "Titulo" (their Qt property of that name)
//   tool buttons bound to an action  nothing: the action's rows set their texts
//   any other widget                 "Caption" (its text or title), "Hint"
//   anything else                    nothing
// After the last row every tool button with a drop-down menu recomputes its
// width for its new caption.
#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

#include "foundation/translation.h"

namespace vesora {

class tFormBase;

class TFormTranslation final : public TTranslationTarget {
public:
    explicit TFormTranslation(tFormBase& form) : form_(form) {}
    std::string ClassName() const override;
    std::string ComponentName() const override;
    bool IsDataModule() const override { return false; }
    bool Translated() const override;
    void SetTranslated() override;
    TTranslatedComponent FindComponent(const std::string& name) override;
    std::string Apply(const TTranslatedComponent& component, const std::string& property,
                      const std::string& text) override;
    void SetCaption(const std::string& text) override;
    void Finish() override;

private:
    tFormBase& form_;
    // The form's components by name (case folded), the first of each name in
    // the order a search of the form meets them; taken at the first look-up
    // and again after a row that replaces components (a radio group's items).
    QHash<QString, QPointer<QObject>> components_;
    bool componentsTaken_ = false;
};

}  // namespace vesora
