// The pictures of event types and of group trees, read from their tables
// into image lists; each row's IndIcono is kept equal to its picture's place.
#include <QMdiSubWindow>
#include <QPainter>
#include <exception>
#include <map>

#include "data/data_module.h"
#include "data/module_datasets.h"
#include "foundation/options/comun.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/app_messages.h"
#include "shell/form_comun.h"

namespace vesora {

namespace {

QPixmap Transparent(const ui::ImageList& list) {
    QPixmap picture(list.Width(), list.Height());
    picture.fill(Qt::transparent);
    return picture;
}

// The row's "Icono" picture; none when it has none, an empty picture when
// it cannot be read (so that the places stay in step).
std::optional<QPixmap> RowPicture(TDataSet& table, const ui::ImageList& list) {
    TField* field = table.FindField("Icono");
    if (field == nullptr || field->IsNull()) return std::nullopt;
    const std::string bytes = field->AsString();
    QPixmap picture;
    if (!picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size())))
        return Transparent(list);
    return picture;
}

// Writes the IndIcono values that differ, by key, after the walk.
void WriteIconIndexes(TDataSet& table, const std::string& keyField,
                      const std::map<std::int32_t, Variant>& changes) {
    for (const auto& [key, value] : changes) {
        if (!table.Locate(keyField, Variant(key), {})) continue;
        table.Edit();
        table.FieldByName("IndIcono")->SetValue(value);
        table.Post();
    }
}

Variant StoredIndex(TDataSet& table) {
    TField* field = table.FieldByName("IndIcono");
    return field->IsNull() ? Variant::Null() : Variant(field->AsInteger());
}

}  // namespace

void TFormComun::LoadEventTypeIcons(TFormModuloDatos& data) {
    TDataSet& events = data.Dataset("TblEventosImg");
    auto* indexed = dynamic_cast<TModuleTable*>(&events);
    const std::string previousIndex = indexed != nullptr ? indexed->IndexName() : std::string();
    events.DisableControls();
    struct TAlways {
        TDataSet& Events;
        TModuleTable* Indexed;
        std::string Index;
        ~TAlways() {
            try {
                if (Indexed != nullptr) Indexed->SetIndexName(Index);
            } catch (const std::exception&) {
                // The table keeps the order it has.
            }
            Events.EnableControls();
        }
    } always{events, indexed, previousIndex};
    if (indexed != nullptr) indexed->SetIndexName("IndEvento");
    if (!events.Active()) events.Open();
    std::vector<Comun::TEventType>& types = Comun::EventTypes();
    types.clear();
    ilEventos = ui::ImageList(ilEventos.Width(), ilEventos.Height());
    std::map<std::int32_t, Variant> changes;
    for (events.First(); !events.Eof(); events.Next()) {
        const std::int32_t id = events.FieldByName("IdRegistro")->AsInteger();
        types.push_back({events.FieldByName("sEvento")->AsString(), id});
        const Variant stored = StoredIndex(events);
        if (const auto picture = RowPicture(events, ilEventos)) {
            const int place = ilEventos.Add(*picture);
            if (stored.IsNull() || stored.AsInteger() != place) changes[id] = Variant(place);
        } else {
            ilEventos.Add(Transparent(ilEventos));
            if (!stored.IsNull()) changes[id] = Variant::Null();
        }
    }
    WriteIconIndexes(events, "IdRegistro", changes);
    if (ActiveChild)
        if (QObject* child = ActiveChild()) SendAppMessage(child, WM::kEventTypesChanged);
}

void TFormComun::LoadTreeIcons(ui::ImageList& list, TDataSet& groups, TFormModuloDatos& data,
                               const std::function<void()>& rebuildTree) {
    const int module = data.GetModuleIdOfGroupTable(groups);
    auto* indexed = dynamic_cast<TModuleTable*>(&groups);
    UtilVdb::trParamBd state;
    UtilVdb::SaveDataSetState(groups, state);
    groups.DisableControls();
    struct TAlways {
        TDataSet& Groups;
        UtilVdb::trParamBd& State;
        ~TAlways() {
            try {
                UtilVdb::RestoreDataSetState(Groups, State);
            } catch (const std::exception&) {
                // The table keeps the state it has.
            }
            Groups.EnableControls();
        }
    } always{groups, state};
    if (indexed != nullptr) indexed->SetIndexName(TFormModuloDatos::GetGroupIdIndexName(module));
    if (!groups.Active()) groups.Open();
    list = ui::ImageList(list.Width(), list.Height());
    list.Add(QPixmap());  // the first place shows nothing
    const std::string keyField = TFormModuloDatos::GetGroupIdFieldName(module);
    std::map<std::int32_t, Variant> changes;
    for (groups.First(); !groups.Eof(); groups.Next()) {
        const auto picture = RowPicture(groups, list);
        // A group without a picture points below zero: the tree shows no picture.
        const int wanted = picture ? list.Add(*picture) : -list.Add(Transparent(list));
        const Variant stored = StoredIndex(groups);
        if (stored.IsNull() || stored.AsInteger() != wanted)
            changes[groups.FieldByName(keyField)->AsInteger()] = Variant(wanted);
    }
    WriteIconIndexes(groups, keyField, changes);
    if (rebuildTree) rebuildTree();
}

}  // namespace vesora
