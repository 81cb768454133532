// The general filter over every field of 100,000 contacts: the condition the
// filter dialog builds for a text typed with "Sur tous les champs" (an
// Upper(F) like '%TEXT%' term on each text and memo field, joined with or),
// run by the contacts query to its first 50 rows and by a count; beside
// SQLite running the same condition with upper() and like on the same rows.
// Two texts: one that many contacts hold (the first 50 rows come early) and
// one that none holds (both sides read every row).
//
// VESORA_FILTER_BENCH_ROOT names a folder where the data are made once and
// kept for later runs (profiling); otherwise a temporary one is used and
// removed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/data/quiet_host.h"
#include "bench/scratch_folder.h"
#include "bench/sqlite_calls.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "data/module_datasets.h"
#include "engine/components/component_layer.h"
#include "engine/components/query_component.h"
#include "foundation/message_boxes.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/typed_fields.h"
#include "shell/filter_rules.h"
#include "shell/install/installer.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;

constexpr int kFilterContacts = 100000;
constexpr int kFirstRows = 50;
const char* const kTexts[] = {"MAR", "QZXW"};

bool IsTextField(const TField& field) {
    const TFieldType type = field.DataType();
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo || type == ftFmtMemo;
}

// A value for a text field: words from a small French vocabulary, cut to the
// field's size; memo fields get a sentence.
std::string Words(std::mt19937& random, std::size_t size, bool memo) {
    static const char* const words[] = {"Martin",  "rue",    "Lyon",      "avenue", "Dubois", "Paris",
                                        "Bernard", "place",  "Toulouse",  "Nantes", "Petit",  "bureau",
                                        "Leroy",   "maison", "Marseille", "client", "Roux",   "Lille"};
    std::string text;
    const int count = memo ? 12 : 3;
    for (int i = 0; i < count; ++i) {
        if (!text.empty()) text += ' ';
        text += words[random() % std::size(words)];
        text += std::to_string(random() % 1000);
    }
    if (!memo && text.size() > size) text.resize(size);
    return text;
}

// A data directory and a SQLite file holding the same contacts with a value
// in every text and memo field; made once for the run, removed at its end.
class TFilterFixture {
public:
    static TFilterFixture& Get() {
        static TFilterFixture fixture;
        return fixture;
    }

    TQuietHost Host;
    TEngineDataSetFactory Factory;
    std::unique_ptr<TFormModuloDatos> Module;
    std::string SqliteFile;
    // The filter dialog's view of the contacts query.
    PedirFiltro::TFilterDataSet Fields;
    std::vector<std::string> TextFields;

    ~TFilterFixture() {
        Module.reset();
        layer_.reset();
        std::error_code ignored;
        if (!kept_) fs::remove_all(root_, ignored);
    }

private:
    TFilterFixture() {
        if (const char* kept = std::getenv("VESORA_FILTER_BENCH_ROOT"); kept != nullptr && *kept != '\0') {
            root_ = kept;
            kept_ = true;
            fs::create_directories(root_);
        } else {
            root_ = bench::ScratchFolder("vesora_filter_bench");
        }
        Host.Directory = root_ + "/Datos";
        SqliteFile = root_ + "/contacts.db";
        try {
            const bool made = fs::exists(SqliteFile);
            if (!made) TDataInstaller().InstallDataDirectory(Host.Directory);
            layer_ = std::make_unique<TComponentLayerScope>();
            Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Avisos::CurrentBoxes(), Factory);
            if (made)
                ListTextFields();
            else
                Fill();
            DescribeQuery();
        } catch (...) {
            // A run that stops here leaves no data behind (a gigabyte and more).
            Module.reset();
            layer_.reset();
            std::error_code ignored;
            if (!kept_) fs::remove_all(root_, ignored);
            throw;
        }
    }

    // The text and memo fields of the contacts table, as Fill names them.
    void ListTextFields() {
        TModuleVdbTable table(nullptr);
        table.SetSessionName("SesionBds");
        table.SetDatabaseName("DbVesoraBds");
        table.SetTableName("BdDirecc");
        table.Open();
        for (int i = 0; i < table.FieldCount(); ++i)
            if (IsTextField(*table.Fields()->Fields(i))) TextFields.push_back(table.Fields()->Fields(i)->FieldName());
        table.Close();
    }

    void Fill() {
        TModuleVdbTable table(nullptr);
        table.SetSessionName("SesionBds");
        table.SetDatabaseName("DbVesoraBds");
        table.SetTableName("BdDirecc");
        table.SetExclusive(true);
        table.Open();
        std::vector<TField*> texts;
        std::string columns, marks;
        for (int i = 0; i < table.FieldCount(); ++i) {
            TField* field = table.Fields()->Fields(i);
            if (!IsTextField(*field)) continue;
            texts.push_back(field);
            TextFields.push_back(field->FieldName());
            columns += (columns.empty() ? "" : ", ") + field->FieldName() + " TEXT";
            marks += marks.empty() ? "?" : ", ?";
        }
        sqlite3* db = nullptr;
        sqlite3_open(SqliteFile.c_str(), &db);
        SqliteExec(db, ("CREATE TABLE BdDirecc (IdRegistro INTEGER PRIMARY KEY, " + columns + ")").c_str());
        SqliteExec(db, "BEGIN");
        std::string insertSql = "INSERT INTO BdDirecc (";
        for (std::size_t i = 0; i < TextFields.size(); ++i) insertSql += (i == 0 ? "" : ", ") + TextFields[i];
        insertSql += ") VALUES (" + marks + ")";
        sqlite3_stmt* insert = SqlitePrepare(db, insertSql.c_str());
        std::mt19937 random(kFilterContacts);
        for (int row = 0; row < kFilterContacts; ++row) {
            table.Append();
            for (std::size_t i = 0; i < texts.size(); ++i) {
                TField& field = *texts[i];
                const bool memo = field.DataType() == ftMemo || field.DataType() == ftFmtMemo;
                const std::string value = Words(random, static_cast<std::size_t>(field.Size()), memo);
                field.SetAsString(value);
                sqlite3_bind_text(insert, static_cast<int>(i) + 1, value.c_str(), -1, SQLITE_TRANSIENT);
            }
            table.Post();
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        table.Close();
        sqlite3_finalize(insert);
        SqliteExec(db, "COMMIT");
        sqlite3_close(db);
    }

    // The fields as the filter dialog lists them for the contacts query.
    void DescribeQuery() {
        TDataSet& query = Module->Dataset("QryDireccion");
        dynamic_cast<TModuleQuery&>(query).SetSqlLines({"select * from BdDirecc"});
        query.Open();
        for (int i = 0; i < query.FieldCount(); ++i) {
            TField* field = query.Fields()->Fields(i);
            if (Module->IsFieldExcluded(query, 0, field->FieldName())) continue;
            const auto* real = dynamic_cast<const TFloatField*>(field);
            Fields.Fields.push_back({field->FieldName(), field->DisplayName(), field->DataType(),
                                     real != nullptr && real->Currency, UtilVdb::GetFieldTypeDisplayName(*field)});
        }
        Fields.HasContactLink = query.FindField("pContacto") != nullptr;
        query.Close();
    }

    std::string root_;
    bool kept_ = false;
    std::unique_ptr<TComponentLayerScope> layer_;
};

std::string EngineCondition(const char* text) {
    PedirFiltro::TFilterChoice choice;
    choice.FieldIndex = 0;
    choice.Text = text;
    return PedirFiltro::BuildFilterCondition(TFilterFixture::Get().Fields, choice);
}

std::string SqliteCondition(const char* text) {
    std::string condition;
    for (const std::string& field : TFilterFixture::Get().TextFields)
        condition += (condition.empty() ? "" : " or ") + ("upper(" + field + ") like '%" + text + "%'");
    return "(" + condition + ")";
}

// The contacts query under the filter, read to its 50th row.
void BM_FilterFirstRows(benchmark::State& state) {
    TFilterFixture& fixture = TFilterFixture::Get();
    TDataSet& contacts = fixture.Module->Dataset("QryDireccion");
    const std::string condition = EngineCondition(kTexts[state.range(0)]);
    dynamic_cast<TModuleQuery&>(contacts).SetSqlLines({"select * from BdDirecc", "where " + condition});
    int read = 0;
    for (auto _ : state) {
        contacts.Open();
        read = 0;
        for (contacts.First(); !contacts.Eof() && read < kFirstRows; contacts.Next()) ++read;
        state.PauseTiming();
        contacts.Close();
        state.ResumeTiming();
    }
    state.counters["rows"] = read;
}
BENCHMARK(BM_FilterFirstRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The count of the contacts the filter keeps.
void BM_FilterCount(benchmark::State& state) {
    TFilterFixture::Get();
    TVdbQuery count(nullptr);
    count.SetSessionName("SesionBds");
    count.SetDatabaseName("DbVesoraBds");
    count.SetSQL("select count(*) from BdDirecc where " + EngineCondition(kTexts[state.range(0)]));
    int64_t kept = 0;
    for (auto _ : state) {
        count.Open();
        kept = count.Fields()->Fields(0)->AsInteger();
        count.Close();
    }
    state.counters["count"] = static_cast<double>(kept);
}
BENCHMARK(BM_FilterCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// SQLite: the same condition to the first 50 rows.
void BM_SqliteFilterFirstRows(benchmark::State& state) {
    TFilterFixture& fixture = TFilterFixture::Get();
    const std::string sql = "select * from BdDirecc where " + SqliteCondition(kTexts[state.range(0)]);
    sqlite3* db = nullptr;
    sqlite3_open_v2(fixture.SqliteFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int read = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = SqlitePrepare(db, sql.c_str());
        read = 0;
        while (read < kFirstRows && sqlite3_step(statement) == SQLITE_ROW) ++read;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    state.counters["rows"] = read;
}
BENCHMARK(BM_SqliteFilterFirstRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// SQLite: the count under the same condition.
void BM_SqliteFilterCount(benchmark::State& state) {
    TFilterFixture& fixture = TFilterFixture::Get();
    const std::string sql = "select count(*) from BdDirecc where " + SqliteCondition(kTexts[state.range(0)]);
    sqlite3* db = nullptr;
    sqlite3_open_v2(fixture.SqliteFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int64_t kept = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = SqlitePrepare(db, sql.c_str());
        if (sqlite3_step(statement) == SQLITE_ROW) kept = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    state.counters["count"] = static_cast<double>(kept);
}
BENCHMARK(BM_SqliteFilterCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
