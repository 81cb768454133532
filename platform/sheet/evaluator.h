// Recalculation of a workbook. Formula cells are evaluated after the cells
// they read, walking the references with an explicit stack, so a long chain
// of cells (A2=A1+1 down 65,536 rows) never deepens the call stack. A cell
// that reads itself through any path gets #REF!, and so do the other cells
// of that loop; cells that read them see the error. References stay within
// the formula's own sheet.
#pragma once

#include "platform/sheet/workbook.h"

namespace vesora::sheet {

// Evaluates every formula of the book that we evaluate and stores the
// results as the cells' values; kept formulas keep their cached values.
void Recalculate(TWorkbook& book);

// One formula on a sheet of the book, reading the cells' current values.
TValue Evaluate(const TWorkbook& book, int sheet, const TFormula& formula);

}  // namespace vesora::sheet
