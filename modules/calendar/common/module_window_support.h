// What the calendar module windows do alike around their module query: they
// hang their own handlers on it for their lifetime, copy its current record
// when a copy is added, search it with the find dialog, locate a record of
// its table, and read its current record for the information pages' marks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/db/dataset.h"
#include "shell/common_routine_rules.h"

class QWidget;

namespace vesora {

class TFormBuscarTexto;
class TFormModuloDatos;

// The window's AfterOpen, AfterPost, AfterDelete and AfterScroll work on the
// query while this object lives; the data module's own handlers still run
// first, and are the query's alone again afterwards.
class TQueryHandlers {
public:
    struct THandlers {
        std::function<void()> AfterOpen, AfterPost, AfterDelete, AfterScroll;
    };
    TQueryHandlers(TDataSet& query, const THandlers& handlers);
    ~TQueryHandlers();
    TQueryHandlers(const TQueryHandlers&) = delete;
    TQueryHandlers& operator=(const TQueryHandlers&) = delete;

private:
    TDataSet& query_;
    TDataSetNotifyEvent open_, post_, delete_, scroll_;
};

// Runs add with the query copying its current record on append; copying is
// off again afterwards, whatever happens.
void WithCopyOnAppend(TDataSet& query, const std::function<void()>& add);

// The find dialog over a module query, kept between searches.
class TQueryFinder {
public:
    explicit TQueryFinder(QWidget* owner);
    ~TQueryFinder();
    // A new search or the last one again; true when there is a search to
    // repeat afterwards.
    bool Find(TDataSet& query, bool repeat);

private:
    QWidget* owner_;
    std::unique_ptr<TFormBuscarTexto> dialog_;
};

// The locate dialog over a module's table by its "Descripcion", within the
// window's free where-clause and the query's dataset filter; the record
// chosen becomes the query's current one.
void LocateByDescription(TFormModuloDatos& module, TDataSet& query, int moduleId, const std::string& table,
                         const std::string& freeFilter);

// Whether window is the screen's active form: its top-level window is the
// active one and, as a child of a client area, it is the area's active child.
bool IsActiveForm(const QWidget& window);
// A window in a client area learns there that it became the active child:
// catchUp runs then (and on every later activation), once per window however
// often this is called. Nothing for a window outside a client area.
void CatchUpOnAreaActivation(QWidget& window, const std::function<void()>& catchUp);

// The page marks' view of the query's current record: a field is null when
// it holds nothing (an empty memo or picture too), and a number when its
// type is numeric.
TMarkFieldReader RecordMarkReader(TDataSet& query);

}  // namespace vesora
