// Numbers that do not fit an integer column. Whatever road a value takes
// into a SMALLINT, WORD, INTEGER or AUTOINC column (an SQL literal in INSERT
// or UPDATE, a statement parameter, a line of imported text, a wider column
// narrowed by ALTER TABLE, a field of the table component), a number outside
// the column's range is refused as that road refuses a value it cannot
// convert, and nothing of it is stored: never the number's low bits.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/query_component.h"
#include "engine/core/engine_errors.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/exceptions.h"
#include "tests/engine/components/dataset_fixture.h"

namespace vesora::testing {
namespace {

enum TRoad { rdInsert, rdUpdate, rdParam, rdTypedParam, rdImport, rdAlter, rdField };

const char* RoadName(TRoad road) {
    switch (road) {
        case rdInsert: return "INSERT";
        case rdUpdate: return "UPDATE";
        case rdParam: return "parameter";
        case rdTypedParam: return "parameter of the column's type";
        case rdImport: return "import";
        case rdAlter: return "ALTER TABLE";
        case rdField: return "table field";
    }
    return "?";
}

// How each road refuses a value it cannot store.
const char* Refusal(TRoad road) {
    switch (road) {
        case rdInsert:
        case rdUpdate:
        case rdParam: return "engine error 11950";
        case rdTypedParam: return "cannot convert";
        case rdImport: return "engine error 11309";
        case rdAlter: return "conversion loss";
        case rdField: return "field refuses";
    }
    return "?";
}

struct TOutcome {
    std::string Refused;  // empty when the value was stored
    std::string Stored;   // V of the record afterwards, "<none>" without a record
};

class IntegerRange : public DataSetTest {
protected:
    void Exec(const std::string& sql) {
        auto query = NewQuery(sql);
        query->ExecSQL();
    }

    std::unique_ptr<TVdbQuery> NewQuery(const std::string& sql) {
        auto query = std::make_unique<TVdbQuery>(nullptr);
        query->SetDatabaseName(Dir.Path);
        query->SetSQL(sql);
        return query;
    }

    // V of the record with Id 1.
    std::string StoredValue() {
        auto table = Open("r");
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("Id")->AsInteger() == 1) {
                TField& v = *table->FieldByName("V");
                return v.IsNull() ? "<null>" : v.AsString();
            }
        return "<none>";
    }

    static TFieldType FieldTypeOf(const std::string& type) {
        if (type == "SMALLINT") return ftSmallint;
        if (type == "WORD") return ftWord;
        if (type == "AUTOINC") return ftAutoInc;
        return ftInteger;
    }

    static bool IsFloatText(const std::string& value) {
        return value.find_first_of(".Ee") != std::string::npos;
    }

    // Takes Value (as written in SQL) into column V of a new table r through
    // the road; the refusal seen, and V afterwards.
    TOutcome Take(const std::string& type, const std::string& value, TRoad road) {
        Exec("DROP TABLE IF EXISTS r");
        const bool isFloat = IsFloatText(value);
        const std::string wider = isFloat ? "FLOAT" : "LARGEINT";
        Exec("CREATE TABLE r (Id INTEGER, V " + (road == rdAlter ? wider : type) + ")");
        TOutcome outcome;
        try {
            switch (road) {
                case rdInsert: Exec("INSERT INTO r VALUES (1, " + value + ")"); break;
                case rdUpdate:
                    Exec("INSERT INTO r VALUES (1, 7)");
                    Exec("UPDATE r SET V = " + value + " WHERE Id = 1");
                    break;
                case rdParam:
                case rdTypedParam: {
                    auto query = NewQuery("INSERT INTO r VALUES (1, :v)");
                    TVdbParam& param = *query->Params()->ParamByName("v");
                    if (road == rdTypedParam) {
                        param.SetDataType(FieldTypeOf(type));
                        param.SetValue(Variant(static_cast<int64_t>(std::stoll(value))));
                    } else if (isFloat) {
                        param.SetAsFloat(std::stod(value));
                    } else {
                        param.SetAsLargeInt(std::stoll(value));
                    }
                    query->ExecSQL();
                    break;
                }
                case rdImport: {
                    const std::string path = Dir.File("r.txt");
                    std::ofstream(path, std::ios::binary) << "1;" << value << "\r\n";
                    Table("r")->ImportTable(path, ';', false, nullptr, "yyyy-mm-dd", "hh:mm", '.');
                    break;
                }
                case rdAlter: {
                    Exec("INSERT INTO r VALUES (1, " + value + ")");
                    auto query = NewQuery("ALTER TABLE r REDEFINE V " + type);
                    query->OnDataLost = [&](TObject*, uint8_t cause, const std::string& context, bool& continueOn,
                                            bool&) {
                        EXPECT_EQ(cause, dlFieldConversion);
                        EXPECT_EQ(context, "V");
                        outcome.Refused = Refusal(rdAlter);
                        continueOn = true;
                    };
                    query->ExecSQL();
                    break;
                }
                case rdField: {
                    auto table = Open("r");
                    table->Append();
                    table->FieldByName("Id")->SetAsInteger(1);
                    try {
                        if (isFloat)
                            table->FieldByName("V")->SetAsFloat(std::stod(value));
                        else
                            table->FieldByName("V")->SetAsString(value);
                    } catch (...) {
                        table->Cancel();
                        throw;
                    }
                    table->Post();
                    break;
                }
            }
        } catch (const EVdbEngineError& e) {
            outcome.Refused = "engine error " + std::to_string(e.ErrorCode);
        } catch (const EVariantTypeCastError&) {
            outcome.Refused = "cannot convert";
        } catch (const Exception& e) {
            outcome.Refused = e.Message.find("n'est pas une valeur permise pour le champ « V »") != std::string::npos
                                  ? "field refuses"
                                  : e.Message;
        }
        outcome.Stored = StoredValue();
        return outcome;
    }
};

TEST_F(IntegerRange, ANumberOutsideTheColumnsRangeIsRefusedOnEveryRoad) {
    const std::vector<TRoad> everyRoad{rdInsert, rdUpdate, rdParam, rdTypedParam, rdImport, rdAlter, rdField};
    // A fraction reads as no integer in imported text, and a parameter of
    // the column's type holds no fraction.
    const std::vector<TRoad> floatRoads{rdInsert, rdUpdate, rdParam, rdAlter, rdField};
    struct TCase {
        const char* Type;
        const char* Value;
        const char* Stored;  // nullptr: refused
        const std::vector<TRoad>* Roads;
    } cases[] = {
        {"SMALLINT", "32767", "32767", &everyRoad},
        {"SMALLINT", "-32768", "-32768", &everyRoad},
        {"SMALLINT", "32768", nullptr, &everyRoad},
        {"SMALLINT", "100000", nullptr, &everyRoad},
        {"SMALLINT", "-40000", nullptr, &everyRoad},
        {"SMALLINT", "5000000000", nullptr, &everyRoad},
        {"WORD", "65535", "65535", &everyRoad},
        {"WORD", "65536", nullptr, &everyRoad},
        {"WORD", "-1", nullptr, &everyRoad},
        {"INTEGER", "2147483647", "2147483647", &everyRoad},
        {"INTEGER", "-2147483648", "-2147483648", &everyRoad},
        {"INTEGER", "2147483648", nullptr, &everyRoad},
        {"INTEGER", "-2147483649", nullptr, &everyRoad},
        {"AUTOINC", "2147483647", "2147483647", &everyRoad},
        {"AUTOINC", "3000000000", nullptr, &everyRoad},
        // Floats: truncated toward zero by the engine, rounded by a field;
        // a value beyond the column's range is refused either way.
        {"SMALLINT", "-2.25", "-2", &floatRoads},
        {"SMALLINT", "40000.0", nullptr, &floatRoads},
        {"WORD", "70000.5", nullptr, &floatRoads},
        {"INTEGER", "1.0E10", nullptr, &floatRoads},
        {"INTEGER", "-3.0E9", nullptr, &floatRoads},
    };
    for (const TCase& c : cases) {
        for (const TRoad road : *c.Roads) {
            SCOPED_TRACE(std::string(c.Value) + " into " + c.Type + " by " + RoadName(road));
            const TOutcome outcome = Take(c.Type, c.Value, road);
            if (c.Stored != nullptr) {
                EXPECT_EQ(outcome.Refused, "");
                EXPECT_EQ(outcome.Stored, c.Stored);
                continue;
            }
            EXPECT_EQ(outcome.Refused, Refusal(road));
            // Nothing of the number: no record, the value before, or after a
            // lost conversion NULL (an auto-increment field numbers it anew).
            std::string untouched = road == rdUpdate ? "7" : "<none>";
            if (road == rdAlter) untouched = std::string(c.Type) == "AUTOINC" ? "1" : "<null>";
            EXPECT_EQ(outcome.Stored, untouched);
        }
    }
}

// A float that is no number at all, or an infinity, has no integer value.
TEST_F(IntegerRange, NaNAndInfinitiesAreRefused) {
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        for (const char* type : {"SMALLINT", "INTEGER", "LARGEINT"}) {
            SCOPED_TRACE(std::to_string(value) + " into " + type);
            Exec("DROP TABLE IF EXISTS r");
            Exec(std::string("CREATE TABLE r (Id INTEGER, V ") + type + ")");
            auto query = NewQuery("INSERT INTO r VALUES (1, :v)");
            query->Params()->ParamByName("v")->SetAsFloat(value);
            EXPECT_EQ(EngineCodeOf([&] { query->ExecSQL(); }), VDB_SQLEXEC);
            EXPECT_EQ(StoredValue(), "<none>");
        }
    }
}

}  // namespace
}  // namespace vesora::testing
