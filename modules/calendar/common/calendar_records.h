// What the alarm and task editors do alike to their records.
#pragma once

#include <string>

namespace vesora {

class TDataSet;
class TFormModuloDatos;

namespace CalendarRecords {

// Deletes the current record of a module's dataset (module 3 alarms in
// BdAvisos, 4 tasks in BdTareas) with its history notes and attachments, in
// one transaction of the data database, after the confirmation the option
// asks for; true when deleted.
bool DeleteWithLinks(TFormModuloDatos& module, TDataSet& records, int moduleNumber, const std::string& table);

// Whether the dataset copies the current record on append.
bool CopiesOnAppend(TDataSet& dataSet);

}  // namespace CalendarRecords
}  // namespace vesora
