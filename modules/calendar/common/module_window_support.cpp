/*
 * Lets a window hang its handlers on a shared query, copy, search and locate records in it, and
 * tell when it is the active window. TQueryHandlers works by lifetime: it saves the query's four
 * events, puts chained ones in their place and restores them when destroyed. The other helpers
 * take the query at each call, except that the reader from RecordMarkReader keeps a reference to
 * it. Query and windows belong to the caller and must outlive whatever refers to them.
 * CatchUpOnAreaActivation has an effect only once the window stands in its client area.
 */
#include "modules/calendar/common/module_window_support.h"

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVariant>

#include "data/data_module.h"
#include "data/scope_exit.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/options/comun.h"
#include "foundation/windows/find_text.h"
#include "controls/locate_record.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/field.h"

namespace vesora {
namespace {

// Either handler may be empty and is then skipped, so a window can fill in only the THandlers
// members it needs.
TDataSetNotifyEvent Chain(const TDataSetNotifyEvent& own, std::function<void()> mine) {
    return [own, mine = std::move(mine)](TDataSet* dataSet) {
        if (own) own(dataSet);
        if (mine) mine();
    };
}

}  // namespace

// The originals are copied before the body replaces them, and the chains are built from those
// copies, so that a chain does not end up calling itself.
TQueryHandlers::TQueryHandlers(TDataSet& query, const THandlers& handlers)
    : query_(query),
      open_(query.AfterOpen),
      post_(query.AfterPost),
      delete_(query.AfterDelete),
      scroll_(query.AfterScroll) {
    query.AfterOpen = Chain(open_, handlers.AfterOpen);
    query.AfterPost = Chain(post_, handlers.AfterPost);
    query.AfterDelete = Chain(delete_, handlers.AfterDelete);
    query.AfterScroll = Chain(scroll_, handlers.AfterScroll);
}

// Handlers set in the meantime are lost here. Two such objects on one query must therefore be
// destroyed in reverse order, or the first one's chain would come back after its end.
TQueryHandlers::~TQueryHandlers() {
    query_.AfterOpen = open_;
    query_.AfterPost = post_;
    query_.AfterDelete = delete_;
    query_.AfterScroll = scroll_;
}

void WithCopyOnAppend(TDataSet& query, const std::function<void()>& add) {
    // For another kind of dataset the cast gives null, and add then runs without copying.
    auto* engine = dynamic_cast<TVdbDataSet*>(&query);
    if (engine != nullptr) engine->SetCopyOnAppend(true);
    // Set up before add runs, so that copying is also switched off when add throws.
    TAtExit clear([&] {
        if (engine != nullptr) engine->SetCopyOnAppend(false);
    });
    add();
}

TQueryFinder::TQueryFinder(QWidget* owner) : owner_(owner) {}

TQueryFinder::~TQueryFinder() = default;

bool TQueryFinder::Find(TDataSet& query, bool repeat) {
    // Created at the first search and kept, because a repeated search needs the text entered
    // before.
    if (!dialog_) dialog_ = std::make_unique<TFormBuscarTexto>(owner_);
    dialog_->ShowSearch(&query, repeat, nullptr, "");
    // The answer depends on the text left in the dialog, not on whether a record was found.
    return !dialog_->cbTextoBuscado->currentText().isEmpty();
}

void LocateByDescription(TFormModuloDatos& module, TDataSet& query, int moduleId, const std::string& table,
                         const std::string& freeFilter) {
    const TField* title = query.FindField("Descripcion");
    const int id = LocalizarRegistro::LocateRecord(
        module.DbVesoraBds, ModuleName(moduleId), table, "IdRegistro", "Descripcion",
        title != nullptr ? title->DisplayLabel() : "Descripcion", freeFilter, query.Filtered(), query.Filter(), true);
    // An identifier of zero or less leaves the current record where it is.
    if (id > 0) query.Locate("IdRegistro", Variant(id), {});
}

TMarkFieldReader RecordMarkReader(TDataSet& query) {
    // Fields are read at each call, so one reader follows the query from record to record. An
    // unknown name gives nullopt, which differs from a field that is present but null.
    return [&query](const std::string& name) -> std::optional<TMarkField> {
        TField* field = query.FindField(name);
        if (field == nullptr) return std::nullopt;
        TMarkField mark;
        // A blob that is present but has no content counts as null too.
        mark.Null = field->IsNull() || (field->IsBlob() && field->AsString().empty());
        switch (field->DataType()) {
            case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
            case ftAutoInc: case ftLargeint: mark.Numeric = true; break;
            default: break;
        }
        // Number is filled only for a numeric field with a value; in other cases it keeps its
        // default.
        if (mark.Numeric && !mark.Null) mark.Number = field->AsFloat();
        return mark;
    };
}

bool IsActiveForm(const QWidget& window) {
    const QWidget* active = QApplication::activeWindow();
    if (active == nullptr || active != window.window()) return false;
    const auto* sub = qobject_cast<const QMdiSubWindow*>(window.parentWidget());
    // Outside a client area the active top-level window is enough; inside one, the window's frame
    // must also be the area's active child.
    return sub == nullptr || sub->mdiArea() == nullptr || sub->mdiArea()->activeSubWindow() == sub;
}

void CatchUpOnAreaActivation(QWidget& window, const std::function<void()>& catchUp) {
    const auto* sub = qobject_cast<const QMdiSubWindow*>(window.parentWidget());
    QMdiArea* area = sub != nullptr ? sub->mdiArea() : nullptr;
    if (area == nullptr) return;
    // The window remembers the area it listens to, so a second call adds
    // no second connection.
    const char* const kListened = "vesoraAreaListened";
    if (window.property(kListened).value<QObject*>() == area) return;
    window.setProperty(kListened, QVariant::fromValue<QObject*>(area));
    // The signal comes for activations of other windows in the area too, and the lambda ignores
    // which one it names; catchUp can ask IsActiveForm. With window as the context, the connection
    // ends when the window is destroyed.
    QObject::connect(area, &QMdiArea::subWindowActivated, &window, [catchUp] { catchUp(); });
}

}  // namespace vesora
