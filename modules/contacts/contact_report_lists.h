// The contact list reports over the data module's contacts query, with the
// filter and order it has: the full report (one block per contact, its
// sections chosen), the telephone list and the two pocket lists. Each object
// serves one preview or print run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "modules/contacts/contact_report_rules.h"
#include "platform/report/quick_report.h"

namespace vesora {
class TDataSet;
class TFormModuloDatos;
}  // namespace vesora

namespace vesora::contacts {

class TFormQRepDirecciones {
public:
    TFormQRepDirecciones(TFormModuloDatos& data, TDataSet& query, TSectionSet sections, bool newPagePerGroup);
    report::TQuickRep QRepDirecciones;

private:
    // What the detail band prints next: the name line, a block, or the separator.
    struct TItem {
        enum TKind { Name, Contents, Separator } Kind = Name;
        TContactBlock Block;
    };
    bool NextItem();
    void ShowItem(report::TQRBand& band);

    TFormModuloDatos& data_;
    TDataSet& query_;
    TSectionSet sections_;
    std::vector<TItem> items_;
    std::size_t next_ = 0;
    bool started_ = false;
    report::TQRLabel* name_ = nullptr;
    report::TQRLabel* groupCaption_ = nullptr;
    report::TQRLabel* group_ = nullptr;
    report::TQRLabel* kind_ = nullptr;
    report::TQRImage* photo_ = nullptr;
    report::TQRImage* kindIcon_ = nullptr;
    report::TQRMemo* address_ = nullptr;
    report::TQRMemo* captions_ = nullptr;
    report::TQRMemo* values_ = nullptr;
};

// Kind 1 the telephone list, 2 the pocket list, 3 the mini pocket list.
class TFormQRepTelefonos {
public:
    TFormQRepTelefonos(TFormModuloDatos& data, TDataSet& query, int kind);

    report::TQuickRep QRepTelefonos;

    // Set before the run.
    bool OtherPhones = false;
    bool PocketNotes = false;
    std::string Field1 = "Telefono", Field2 = "Movil";
    bool NewPagePerGroup = false;

    // Lays the report out from the settings; call once before the run.
    void Setup();

private:
    TFormModuloDatos& data_;
    TDataSet& query_;
    int kind_;
};

}  // namespace vesora::contacts
