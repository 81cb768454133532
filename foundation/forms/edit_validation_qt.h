// Date, time and number validation installed on edits. Each routine installs
// the masks and handlers of one edit: the set-text handler of a data-aware
// edit's field, or the exit handler of a plain edit with an input mask, the
// AM/PM completion and the arrow steps of time edits, the key filter of
// number edits. Refused input shows its box and the focus goes back to the
// edit until the input is valid.
#pragma once

class QLineEdit;
class QWidget;

namespace vesora {
class TDBEdit;
}

namespace vesora::UtilSistema {

void AttachDateFieldValidation(TDBEdit* edit, bool allowBlank);
void AttachDateMaskEditValidation(QLineEdit* edit, bool allowBlank);
void AttachTimeFieldValidation(TDBEdit* edit, bool allowBlank);
void AttachTimeMaskEditValidation(QLineEdit* edit);
void AttachNumberValidation(QWidget* edit, bool decimals, bool sign);

// The handlers, callable as the edit's events call them.
void Validar_Fecha_Edicion(QLineEdit* edit);
void Validar_Hora_Edicion(QLineEdit* edit);
void Completar_AM_PM(QLineEdit* edit, char32_t& key);
void Pasar_Hora_Flechas(QLineEdit* edit, int& key);
void Filtrar_Tecla_Numero(QWidget* control, char32_t& key);

}  // namespace vesora::UtilSistema
