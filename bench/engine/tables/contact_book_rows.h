// The contact book the engine's benchmarks share: 100,000 rows of 20 fields
// (names, company, address, phones, e-mail, dates, a flag, an integer and a
// memo of 200 bytes), drawn from one seed so that every engine holds the
// same rows, with the table of this engine and the schema of SQLite.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/core/field_types.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/table_file_fixture.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {

// Makes made-up contacts and carries each one into either of two stores. TRowMaker turns a row
// number into a TContact; from there FillContactRecord writes it into a record buffer for a table
// built from ContactBookDefinition, while BindContact binds it to a statement prepared from
// SqliteContactInsert over the tables of SqliteContactSchema. The generator's state runs on from
// row to row, so two loads hold equal rows only if each starts a new maker with the same seed and
// asks for the same numbers in the same order. Field numbers, columns and parameter numbers are
// matched by hand and must change together.
inline constexpr int32_t BookRows = 100000;
inline constexpr int32_t MemoSize = 200;
inline constexpr uint32_t FrenchLocale = 0x040C;

// A contact's company is one of these followed by three digits.
inline constexpr const char* ContactCompanies[] = {"Ateliers du Nord",   "Boulangerie Moreau", "Cabinet Leroy",
                                                   "Transports Petit",   "Éditions Garnier",   "Pharmacie Centrale",
                                                   "Garage Dupont",      "Menuiserie Roux",    "Hôtel de la Gare"};

struct TContact {
    std::string Nombre, Empresa, Cargo, Direccion, Ciudad, CodigoPostal, Provincia, Pais, Telefono, Movil, Fax,
        Email, Web;
    int32_t Nacimiento = 0;  // day number, 1 = 1 January of year 1
    double Alta = 0;         // milliseconds since the start of year 1
    double Modificado = 0;
    bool Activo = false;
    int32_t Visitas = 0;
    std::string Nota;
};

// Each Make takes 216 draws from the one generator: 16 for the short fields and 200 for the memo.
// Adding, removing or moving a draw changes the values that follow, in this row and in the later
// ones.
class TRowMaker {
public:
    explicit TRowMaker(uint32_t seed) : Random(seed) {}

    TContact Make(int32_t n) {
        static const char* const Surnames[] = {"Martin",   "Bernard", "Dubois",  "Thomas",   "Robert",  "Richard",
                                               "Petit",    "Durand",  "Leroy",   "Moreau",   "Simon",   "Laurent",
                                               "Lefèbvre", "Michel",  "Garcia",  "David",    "Bertrand", "Roux",
                                               "Vincent",  "Fournier", "Morel",  "Girard",   "André",   "Mercier",
                                               "Dupont",   "Lambert", "Bonnet",  "François", "Martinez", "Émond"};
        static const char* const Given[] = {"Marie", "Jean", "Pierre", "Michel", "André", "Hélène", "Élise",
                                            "Louis", "Chloé", "Zoé", "Noël", "Agnès", "Jérôme", "Céline"};
        static const char* const Cities[] = {"Paris", "Lyon", "Marseille", "Toulouse", "Nantes", "Lille", "Brest"};
        TContact c;
        const std::string surname = Surnames[Next() % std::size(Surnames)];
        const std::string given = Given[Next() % std::size(Given)];
        // The row number keeps names distinct even when surname and given name repeat: row 42 ends
        // in "000042". The surname comes first, so it leads the order of the name index.
        c.Nombre = surname + " " + given + " " + Digits(n, 6);
        c.Empresa = std::string(ContactCompanies[Next() % std::size(ContactCompanies)]) + " " + Digits(Next() % 1000, 3);
        c.Cargo = "Responsable";
        c.Direccion = std::to_string(1 + Next() % 200) + " rue de la République";
        c.Ciudad = Cities[Next() % std::size(Cities)];
        c.CodigoPostal = Digits(Next() % 100000, 5);
        c.Provincia = "Département " + std::to_string(Next() % 96);
        c.Pais = "France";
        c.Telefono = "01 " + Digits(Next() % 100000000, 8);
        c.Movil = "06 " + Digits(Next() % 100000000, 8);
        c.Fax = "01 " + Digits(Next() % 100000000, 8);
        c.Email = given + "." + surname + Digits(n, 6) + "@exemple.fr";
        c.Web = "https://www.exemple.fr/" + Digits(n, 6);
        // Day 711858 is 1 January 1950 when day 1 is 1 January of year 1; the last value, 731857,
        // is 3 October 2004.
        c.Nacimiento = 711858 + static_cast<int32_t>(Next() % 20000);
        // A base of 738,000 whole days in milliseconds plus up to 999,999 whole seconds, a spread
        // of less than 12 days. The sums stay near 6.4e13, far below 2^53, so a double holds them
        // exactly.
        c.Alta = 738000.0 * 86400000.0 + static_cast<double>(Next() % 1000000) * 1000.0;
        // The offset is zero or more, so a contact is never modified before it was created.
        c.Modificado = c.Alta + static_cast<double>(Next() % 1000000) * 1000.0;
        c.Activo = Next() % 2 == 0;
        c.Visitas = static_cast<int32_t>(Next() % 500);
        c.Nota.assign(MemoSize, ' ');
        // Letters only, with no space: the memo is one unbroken run of 200 characters that differs
        // from row to row.
        for (char& ch : c.Nota) ch = static_cast<char>('a' + Next() % 26);
        return c;
    }

    uint32_t Next() { return static_cast<uint32_t>(Random()); }

private:
    // Pads with zeros on the left, so 7 with width 3 gives "007". The width is a minimum: a longer
    // number keeps all its digits. Ten digits, the most a 32-bit value needs, fit the buffer, and
    // a width may go up to 15.
    static std::string Digits(uint32_t value, int width) {
        char text[16];
        std::snprintf(text, sizeof text, "%0*u", width, value);
        return text;
    }
    std::mt19937 Random;
};

// The book's table: an auto-increment key, the name without case, the
// company and the modification time indexed, a French collation.
inline TTableDefinition ContactBookDefinition() {
    TTableDefinition definition;
    using testing::Field;
    definition.LocaleID = static_cast<int32_t>(FrenchLocale);
    definition.Fields = {Field(1, "Id", TYPE_INTEGER, 0, SUBTYPE_AUTOINC),
                         Field(2, "Nombre", TYPE_STRING, 60),
                         Field(3, "Empresa", TYPE_STRING, 40),
                         Field(4, "Cargo", TYPE_STRING, 30),
                         Field(5, "Direccion", TYPE_STRING, 60),
                         Field(6, "Ciudad", TYPE_STRING, 30),
                         Field(7, "CodigoPostal", TYPE_STRING, 10),
                         Field(8, "Provincia", TYPE_STRING, 30),
                         Field(9, "Pais", TYPE_STRING, 30),
                         Field(10, "Telefono", TYPE_STRING, 20),
                         Field(11, "Movil", TYPE_STRING, 20),
                         Field(12, "Fax", TYPE_STRING, 20),
                         Field(13, "Email", TYPE_STRING, 60),
                         Field(14, "Web", TYPE_STRING, 60),
                         Field(15, "Nacimiento", TYPE_DATE),
                         Field(16, "Alta", TYPE_TIMESTAMP),
                         Field(17, "Modificado", TYPE_TIMESTAMP),
                         Field(18, "Activo", TYPE_BOOLEAN),
                         Field(19, "Visitas", TYPE_INTEGER),
                         Field(20, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    // Slot 0 holds the index on the key and has no name; the named ones follow from slot 1. The
    // braces hold field numbers, not positions in the list, so {17} is Modificado.
    definition.Indexes[0] = testing::IndexDef("", {1}, true);
    definition.Indexes[1] = testing::IndexDef("IndNombre", {2}, false, true);
    definition.Indexes[2] = testing::IndexDef("IndEmpresa", {3});
    definition.Indexes[3] = testing::IndexDef("IndModificado", {17});
    // Counts slots 1 to 3 only, leaving out slot 0; it must grow with each named index added.
    definition.SecondaryIndexCount = 3;
    return definition;
}

// A record of the book holding the contact, its memo written into a BLOB
// left open: the caller appends the record, then frees the BLOB.
inline void FillContactRecord(TDataCursor& cursor, std::vector<uint8_t>& row, const TContact& c) {
    // The same buffer serves row after row, so it is cleared of the previous contact first. Its
    // size is not changed here: the caller must have sized it to the cursor's record. Field 1 then
    // stays zero, as it is the auto-increment key.
    std::fill(row.begin(), row.end(), 0);
    auto text = [&](int32_t field, const std::string& value) {
        // SetFieldValue takes a pointer without a length, so the text needs its closing zero.
        const std::string zeroEnded = value + '\0';
        cursor.SetFieldValue(field, row.data(), reinterpret_cast<const uint8_t*>(zeroEnded.data()));
    };
    // No size is passed here either: the C++ type of the argument decides how many bytes lie
    // behind the pointer, so it has to match the field's type. The pointer is to this lambda's own
    // copy and ends with the call.
    auto value = [&](int32_t field, auto number) {
        cursor.SetFieldValue(field, row.data(), reinterpret_cast<const uint8_t*>(&number));
    };
    text(2, c.Nombre);
    text(3, c.Empresa);
    text(4, c.Cargo);
    text(5, c.Direccion);
    text(6, c.Ciudad);
    text(7, c.CodigoPostal);
    text(8, c.Provincia);
    text(9, c.Pais);
    text(10, c.Telefono);
    text(11, c.Movil);
    text(12, c.Fax);
    text(13, c.Email);
    text(14, c.Web);
    value(15, c.Nacimiento);
    value(16, c.Alta);
    value(17, c.Modificado);
    // Widened to 16 bits on purpose; passing the bool itself would put a single byte behind the
    // pointer.
    value(18, static_cast<int16_t>(c.Activo ? 1 : 0));
    value(19, c.Visitas);
    // The BLOB is opened on this same buffer before it is written. Its length is passed
    // explicitly, so the memo goes in without a closing zero.
    cursor.OpenBlob(20, row.data(), BlobWrite);
    cursor.WriteBlob(20, row.data(), false, 0, static_cast<int32_t>(c.Nota.size()),
                      reinterpret_cast<const uint8_t*>(c.Nota.data()));
}

// Holds four statements, so it suits sqlite3_exec; sqlite3_prepare_v2 would compile only the
// first. The name index takes NOCASE from its column, and that collation folds ASCII letters only:
// "MARTIN" equals "Martin", but "É" and "é" stay different.
inline constexpr const char* SqliteContactSchema =
    "CREATE TABLE contactos (id INTEGER PRIMARY KEY, nombre TEXT COLLATE NOCASE, empresa TEXT, cargo TEXT,"
    " direccion TEXT, ciudad TEXT, codigo_postal TEXT, provincia TEXT, pais TEXT, telefono TEXT, movil TEXT,"
    " fax TEXT, email TEXT, web TEXT, nacimiento INTEGER, alta REAL, modificado REAL, activo INTEGER,"
    " visitas INTEGER, nota TEXT);"
    "CREATE INDEX ind_nombre ON contactos(nombre);"
    "CREATE INDEX ind_empresa ON contactos(empresa);"
    "CREATE INDEX ind_modificado ON contactos(modificado);";

// The id is left out, so SQLite assigns it. Parameters therefore run one below the engine's field
// numbers: nacimiento is ?14 here and field 15 there.
inline constexpr const char* SqliteContactInsert =
    "INSERT INTO contactos (nombre, empresa, cargo, direccion, ciudad, codigo_postal, provincia,"
    " pais, telefono, movil, fax, email, web, nacimiento, alta, modificado, activo, visitas, nota)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";

// Binds the contact to the statement of SqliteContactInsert.
inline void BindContact(sqlite3_stmt* insert, const TContact& c) {
    int n = 1;
    // SQLITE_STATIC makes SQLite keep the pointers instead of copying the text, so the contact
    // must stay alive and unchanged until the statement has been stepped. The list follows the
    // column order of the insert; its 13 texts take parameters 1 to 13, and the numbers start at
    // 14.
    for (const std::string* text : {&c.Nombre, &c.Empresa, &c.Cargo, &c.Direccion, &c.Ciudad, &c.CodigoPostal,
                                    &c.Provincia, &c.Pais, &c.Telefono, &c.Movil, &c.Fax, &c.Email, &c.Web})
        sqlite3_bind_text(insert, n++, text->c_str(), static_cast<int>(text->size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 14, c.Nacimiento);
    sqlite3_bind_double(insert, 15, c.Alta);
    sqlite3_bind_double(insert, 16, c.Modificado);
    sqlite3_bind_int(insert, 17, c.Activo ? 1 : 0);
    sqlite3_bind_int(insert, 18, c.Visitas);
    sqlite3_bind_text(insert, 19, c.Nota.c_str(), static_cast<int>(c.Nota.size()), SQLITE_STATIC);
}

}  // namespace vesora
