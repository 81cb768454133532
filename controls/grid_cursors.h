// The SQL-wait cursor for the length of a scope, as the grid routines show
// it around every statement they run.
#pragma once

#include "foundation/cursor_stack.h"

namespace vesora::UtilDevExpress {

class TSqlWaitCursor {
public:
    TSqlWaitCursor() { UtilSistema::PushCursor(UtilSistema::crSQLWait); }
    ~TSqlWaitCursor() { UtilSistema::PopCursor(); }
    TSqlWaitCursor(const TSqlWaitCursor&) = delete;
    TSqlWaitCursor& operator=(const TSqlWaitCursor&) = delete;
};

}  // namespace vesora::UtilDevExpress
