# Sources that a unity build compiles on their own (VESORA_UNITY in
# cmake/UnityBatches.cmake), by path from the repository root: each would
# clash with another source of its target in a way the name scan does not
# see.
set(VESORA_UNITY_ALONE
  # controls/db_edit_link.h has its own TDataSetState, the one of
  # platform/db/db_types.h is another: their includers stay apart.
  controls/boton_calculadora.cpp
  controls/boton_fecha.cpp
  controls/edit_comp_button.cpp
  tests/controls/calculator_form_test.cpp
  tests/controls/date_picker_test.cpp
  # The component tests' fixture and the SQL tests' rig each have an
  # ErrorOf(action) of their own.
  tests/engine/sql/definition_statements_test.cpp
  # GMime's GLib headers use "signals" as a name, which Qt's headers define
  # as a keyword.
  comms/mail_message.cpp
  # The report's font styles and the option record's font style bits share
  # their names (fsBold...).
  modules/contacts/contact_report_lists.cpp
  # Compiled as C++17 under clang (modules/notes/CMakeLists.txt).
  modules/notes/pdf_outline.cpp
)
