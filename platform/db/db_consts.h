// The texts of the data-access layer's errors, in French since they can
// reach a user's error box. Those with %s take names (the display name of a
// field, the name of an index); they are formatted with Format before
// DatabaseError raises them.
#pragma once

namespace vesora::dbconsts {

// Gives the throwing code its messages as C strings, defined inline so that the sources including
// them share one definition. A text without placeholders can go straight to DatabaseError, while
// the others pass through Format first. Placeholders are filled by position, so their order and
// kind bind the callers: a rewording that swaps two %s still compiles but puts the names in the
// wrong places. A %s takes a C string and a %d takes an integer.
inline constexpr const char* SCircularDataLink = "Les liens circulaires entre données ne sont pas permis";
inline constexpr const char* SDataSetOpen = "Opération impossible sur un ensemble de données ouvert";
inline constexpr const char* SDataSetClosed = "Opération impossible sur un ensemble de données fermé";
inline constexpr const char* SDataSetEmpty = "Opération impossible sur un ensemble de données vide";
inline constexpr const char* SDataSetReadOnly = "Impossible de modifier un ensemble de données en lecture seule";
inline constexpr const char* SNotEditing = "L'ensemble de données n'est ni en modification ni en insertion";
inline constexpr const char* SRecordNotFound = "Enregistrement introuvable";
inline constexpr const char* SInvalidBookmark = "Signet incorrect";
inline constexpr const char* SFieldNotFound = "Champ « %s » introuvable";
inline constexpr const char* SDataSetMissing = "Le champ « %s » n'a pas d'ensemble de données";
inline constexpr const char* SFieldRequired = "Le champ « %s » doit avoir une valeur";
inline constexpr const char* SFieldReadOnly = "Le champ « %s » ne peut pas être modifié";
inline constexpr const char* SFieldIndexError = "Numéro de champ hors limites";
// Raised by TField both when a nameless field joins a dataset and when a field already in one
// would have its name emptied.
inline constexpr const char* SFieldNameMissing = "Nom de champ manquant";
inline constexpr const char* SDuplicateFieldName = "Nom de champ « %s » en double";
// The three names go in this order: the field, the expected type, the type found.
inline constexpr const char* SFieldTypeMismatch = "Type incorrect pour le champ « %s » : %s attendu, %s trouvé";
inline constexpr const char* SFieldSizeMismatch = "Taille incorrecte pour le champ « %s » : %d attendu, %d trouvé";
// The second name is the type word passed to TField::AccessError. AsInteger on a field shown as
// "Total" that cannot give one ends in "ne peut pas être lu comme Integer".
inline constexpr const char* SFieldAccessError = "Le champ « %s » ne peut pas être lu comme %s";
inline constexpr const char* SFieldValueError = "Valeur incorrecte pour le champ « %s »";
// TField::RangeError passes the refused value first, then the field, then the lowest and highest
// values. With 120, "Age", 0 and 99 it reads "120 n'est pas une valeur permise pour le champ « Age
// ». Les valeurs vont de 0 à 99".
inline constexpr const char* SFieldRangeError =
    "%s n'est pas une valeur permise pour le champ « %s ». Les valeurs vont de %s à %s";
inline constexpr const char* SInvalidIntegerValue = "« %s » n'est pas un nombre entier permis pour le champ « %s »";
inline constexpr const char* SInvalidFloatValue = "« %s » n'est pas un nombre permis pour le champ « %s »";
inline constexpr const char* SInvalidBoolValue = "« %s » n'est pas une valeur oui/non permise pour le champ « %s »";
inline constexpr const char* SUnknownFieldType = "Le champ « %s » est d'un type inconnu";
// Raised by TField::Bind when a lookup field lacks its lookup dataset, its key fields on either
// side or its result field.
inline constexpr const char* SLookupInfoError = "La liste de valeurs du champ « %s » est incomplète";
inline constexpr const char* SInvalidFieldSize = "Taille de champ incorrecte";
inline constexpr const char* SInvalidFieldKind = "Genre de champ incorrect";
inline constexpr const char* SBlobNotSupported = "Le champ « %s » ne peut pas être lu ou écrit comme un flux";
inline constexpr const char* SIndexNotFound = "Index « %s » introuvable";
inline constexpr const char* SDuplicateIndexName = "Nom d'index « %s » en double";
inline constexpr const char* SNoIndexForFields = "Aucun index pour les champs « %s »";
inline constexpr const char* SDataSourceChange = "La source de données ne peut pas être changée";
inline constexpr const char* SRecordIndexError = "Numéro d'enregistrement hors limites";
inline constexpr const char* SDuplicateName = "Un composant nommé %s existe déjà";
inline constexpr const char* SInvalidName = "« %s » n'est pas un nom de composant permis";
inline constexpr const char* SListIndexError = "Indice de liste hors limites (%d)";

}  // namespace vesora::dbconsts

namespace vesora::dbconsts {

inline constexpr const char* SNoFieldsForLocate = "Aucun champ indiqué pour la recherche";
inline constexpr const char* SBlobFieldInLocate = "Le champ binaire « %s » ne peut pas servir à une recherche";

}  // namespace vesora::dbconsts
