// Shared by the SQL statement tests and the statement fuzzer: an engine with
// one session and the in-memory database, statements parsed there, and a
// compact dump of a parsed query that a test compares with the model it
// expects.
//
// The dump writes the kind's head words, then only what differs from a fresh
// query (a value given by the statement is written even when it equals the
// default), in a fixed order:
//   flags                 paren distinct star identity multi computed aggexpr
//                         runsum avg stddev live ifexists ifnotexists unique
//                         nocase nobackup rebuild excl headers flush
//                         nojoinopt joincosts nocaseorder implicit
//   set=N sub=N top=N max=N into= target= new= index= interval=N
//   fields=[...]          each "text{attributes}": c=qualifier.column,
//                         r=result name, a=aggregate kind, e expression,
//                         i aggregates inside, h hidden, n named by an alias
//   hidden=[...]          the hidden aggregates, the same way
//   tables=[...]          each database:table/correlation, "!" when EXCLUSIVE
//   joins=[...]           each type:joined correlation:condition
//   where= having=        the tree rebuilt as text
//   group=[...] order=[...]  each text{c=qualifier.column or #number, desc}
//   set=[...] values=[...]   update fields and values, by source text
//   cols=[...]            each name[>new] type/subtype/size/scale, then
//                         req null desc= case= comp= min= max= default=
//                         add redef drop at= ifexists ifnotexists
//   idx=[...]             each name(fields, "-" before a descending one)
//                         u nc comp= add redef drop
//   textidx=(...) stop=[...] space=chars include=chars desc= page= blob=
//   locale= encrypted pw= major= minor= lastinc= file= delim= columns=[...]
//   date= time= decimal= tx=[...]
//   subs={...} members={...}  nested queries, each dumped the same way
#pragma once

#include <memory>
#include <string>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_text.h"
#include "engine/sql/query_statement.h"

namespace vesora::testing {

// One engine, one session, the in-memory database.
class TStatementRig {
public:
    TStatementRig() : Engine(std::make_unique<TDataEngine>()) {
        Engine->StartEngine("vdb.lck");
        Session = Engine->CreateSession();
        Directory = Session->OpenDataDirectory("Memory", "");
    }

    // A statement of the directory (the directory frees it unless the test does).
    TQueryStatement& NewStatement() { return *new TQueryStatement(*Directory); }

    // The text parsed by a fresh statement; the statement stays with the rig.
    TQueryStatement& Parse(const std::string& text, int32_t line = 1, int32_t column = 1) {
        TQueryStatement& statement = NewStatement();
        statement.ParseStmt(text, line, column);
        return statement;
    }

    std::unique_ptr<TDataEngine> Engine;
    TDataSession* Session = nullptr;
    TDataDirectory* Directory = nullptr;
};

// --- The dump ---------------------------------------------------------------------------------------

namespace dump {

inline void Add(std::string& out, const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += ' ';
    out += part;
}

inline void Flag(std::string& out, bool value, const char* name) {
    if (value) Add(out, name);
}

template <typename T>
void Given(std::string& out, const TGiven<T>& value, const T& fresh, const char* name) {
    if (value.Given || value.Value != fresh) Add(out, std::string(name) + "=" + std::to_string(value.Value));
}

inline void GivenText(std::string& out, const TGiven<std::string>& value, const char* name) {
    if (value.Given || !value.Value.empty()) Add(out, std::string(name) + "=" + value.Value);
}

inline std::string Qualified(const std::string& qualifier, const std::string& name) {
    return qualifier.empty() ? name : qualifier + "." + name;
}

template <typename List, typename Item>
std::string ListOf(const char* name, const List& list, Item item) {
    if (list.empty()) return {};
    std::string out = std::string(name) + "=[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += "; ";
        out += item(*list[i]);
    }
    return out + "]";
}

inline std::string Attributes(std::string text, const std::string& attributes) {
    return attributes.empty() ? text : text + "{" + attributes + "}";
}

inline std::string ResultField(const TResultField& field) {
    std::string a;
    const auto add = [&a](const std::string& part) {
        if (part.empty()) return;
        if (!a.empty()) a += ',';
        a += part;
    };
    if (!field.ColumnName.empty()) add("c=" + Qualified(field.TableQualifier, field.ColumnName));
    if (!field.ResultName.empty()) add("r=" + field.ResultName);
    if (field.AggregateKind != akNone) add("a=" + std::to_string(field.AggregateKind));
    if (field.IsExpression) add("e");
    if (field.AggregatesInside) add("i");
    if (field.HiddenAggregate) add("h");
    if (!field.DefaultName) add("n");
    return Attributes(field.SourceText, a);
}

template <typename TItem>
std::string OrderItem(const TItem& item) {
    std::string a = item.ColumnName.empty() ? "#" + std::to_string(item.ColumnNumber)
                                            : "c=" + Qualified(item.TableQualifier, item.ColumnName);
    if constexpr (requires { item.Descending; })
        if (item.Descending) a += ",desc";
    return Attributes(item.SourceText, a);
}

inline std::string Index(const TCreateIndex& index) {
    std::string out = index.IndexName + "(";
    for (std::size_t i = 0; i < index.Fields.size(); ++i) {
        if (i > 0) out += ",";
        if (index.Fields[i]->Descending) out += "-";
        out += index.Fields[i]->FieldName;
    }
    out += ")";
    if (index.Unique) out += " u";
    if (index.NoCase) out += " nc";
    if (index.Compression != icNone) out += " comp=" + std::to_string(index.Compression);
    if (index.Add) out += " add";
    if (index.Redefine) out += " redef";
    if (index.Drop) out += " drop";
    return out;
}

inline std::string Column(const TCreateField& field) {
    std::string out = field.FieldName;
    if (!field.NewFieldName.empty()) out += ">" + field.NewFieldName;
    if (field.DataType != 0)
        out += " " + std::to_string(field.DataType) + "/" + std::to_string(field.SubType) + "/" +
               std::to_string(field.Size) + "/" + std::to_string(field.Scale);
    std::string rest;
    if (field.Required) Add(rest, "req");
    if (field.NullabilityGiven) Add(rest, "null");
    GivenText(rest, field.Description, "desc");
    if (field.CharCase.Given || field.CharCase.Value != fcNoChange)
        Add(rest, "case=" + std::to_string(field.CharCase.Value));
    Given(rest, field.Compression, 0, "comp");
    GivenText(rest, field.MinValue, "min");
    GivenText(rest, field.MaxValue, "max");
    GivenText(rest, field.DefaultValue, "default");
    Flag(rest, field.Add, "add");
    Flag(rest, field.Redefine, "redef");
    Flag(rest, field.Drop, "drop");
    if (field.Position != 0) Add(rest, "at=" + std::to_string(field.Position));
    Flag(rest, field.IfExists, "ifexists");
    Flag(rest, field.IfNotExists, "ifnotexists");
    return rest.empty() ? out : out + " " + rest;
}

inline std::string CharSet(const std::bitset<256>& set) {
    std::string out;
    for (int c = 1; c < 256; ++c)
        if (set.test(static_cast<std::size_t>(c))) out += static_cast<char>(c);
    return out;
}

inline std::string Strings(const TStringList& list) {
    std::string out;
    for (int i = 0; i < list.Count(); ++i)
        out += (i > 0 ? "," : "") + list[i];
    return out;
}

}  // namespace dump

inline std::string DumpQuery(const TDataQuery& q) {
    using namespace dump;
    std::string out(StatementKindName(q.StatementType));
    Flag(out, q.Parenthesized, "paren");
    Flag(out, q.Distinct, "distinct");
    Flag(out, q.SelectStar, "star");
    Flag(out, q.IdentityQuery, "identity");
    Flag(out, q.MultipleTables, "multi");
    Flag(out, q.ComputedColumns, "computed");
    Flag(out, q.AggregateExpressions, "aggexpr");
    Flag(out, q.HasRunSum, "runsum");
    Flag(out, q.HasAvg, "avg");
    Flag(out, q.HasStdDev, "stddev");
    Flag(out, q.RequestLive, "live");
    Flag(out, q.IfExists, "ifexists");
    Flag(out, q.IfNotExists, "ifnotexists");
    Flag(out, q.UniqueIndex, "unique");
    Flag(out, q.NoCaseIndex, "nocase");
    Flag(out, q.NoBackup, "nobackup");
    Flag(out, q.ForceIndexRebuild, "rebuild");
    Flag(out, q.Exclusive, "excl");
    Flag(out, q.WithHeaders, "headers");
    Flag(out, q.CommitFlush, "flush");
    Flag(out, q.NoJoinOptimize, "nojoinopt");
    Flag(out, q.JoinOptimizeCosts, "joincosts");
    Flag(out, q.OrderByNoCase, "nocaseorder");
    Flag(out, q.ImplicitOrderBy, "implicit");
    if (q.SetOperation != 0) Add(out, "set=" + std::to_string(q.SetOperation));
    if (q.SubQueryKind != 0) Add(out, "sub=" + std::to_string(q.SubQueryKind));
    if (q.TopRowCount != -1) Add(out, "top=" + std::to_string(q.TopRowCount));
    if (q.MaxRowCount != -1) Add(out, "max=" + std::to_string(q.MaxRowCount));
    if (!q.TargetTableName.empty())
        Add(out, (q.StatementType == stSelect ? "into=" : "target=") + q.TargetTableName);
    if (!q.NewTableName.empty()) Add(out, "new=" + q.NewTableName);
    if (!q.IndexName.empty()) Add(out, "index=" + q.IndexName);
    Given(out, q.CommitInterval, 0, "interval");
    Add(out, ListOf("fields", q.ResultFields, ResultField));
    Add(out, ListOf("hidden", q.AggregateFields, ResultField));
    Add(out, ListOf("tables", q.SourceTables, [](const TSourceTable& t) {
            return t.DatabaseName + ":" + t.TableName + "/" + t.CorrelationName + (t.Exclusive ? "!" : "");
        }));
    Add(out, ListOf("joins", q.JoinExpressions, [](const TJoinExpression& j) {
            return std::to_string(j.JoinType) + ":" + j.JoinedTable->CorrelationName + ":" +
                   vdblb::ExpressionToText(j.Condition.get());
        }));
    if (q.HasWhere) Add(out, "where=" + vdblb::ExpressionToText(q.WhereExpression.get()));
    if (q.HasGroupBy) Add(out, ListOf("group", q.GroupByFields, OrderItem<TGroupByField>));
    if (q.HasHaving) Add(out, "having=" + vdblb::ExpressionToText(q.HavingExpression.get()));
    if (q.HasOrderBy) Add(out, ListOf("order", q.OrderByFields, OrderItem<TOrderByField>));
    Add(out, ListOf("set", q.UpdateFields, [](const TUpdateField& f) {
            return Attributes(f.SourceText, f.ColumnName == f.SourceText
                                                ? ""
                                                : "c=" + Qualified(f.TableQualifier, f.ColumnName));
        }));
    Add(out, ListOf("values", q.UpdateValues, [](const TUpdateValue& v) { return v.SourceText; }));
    Add(out, ListOf("cols", q.CreateFields, Column));
    Add(out, ListOf("idx", q.CreateIndexes, Index));
    if (q.TextIndex) Add(out, "textidx=" + Index(*q.TextIndex));
    if (q.StopWords.Given || !q.StopWords.Value.empty()) {
        std::string words;
        for (const std::string& w : q.StopWords.Value)
            words += (words.empty() ? "" : ",") + w;
        Add(out, "stop=[" + words + "]");
    }
    if (q.SpaceChars.Given || q.SpaceChars.Value.any()) Add(out, "space=" + CharSet(q.SpaceChars.Value));
    if (q.IncludeChars.Given || q.IncludeChars.Value.any())
        Add(out, "include=" + CharSet(q.IncludeChars.Value));
    GivenText(out, q.Description, "desc");
    Given(out, q.IndexPageSize, 4096, "page");
    Given(out, q.BlobBlockSize, 512, "blob");
    Given(out, q.LocaleID, 0u, "locale");
    Flag(out, q.Encrypted, "encrypted");
    if (q.Password.Given) Add(out, "pw=" + q.Password.Value);
    Given(out, q.UserMajorVersion, 1, "major");
    Given(out, q.UserMinorVersion, 0, "minor");
    Given(out, q.LastAutoIncValue, -1, "lastinc");
    if (!q.FileName.empty()) Add(out, "file=" + q.FileName);
    if (q.Delimiter != ",") Add(out, "delim=" + q.Delimiter);
    if (q.ColumnNames) Add(out, "columns=[" + Strings(*q.ColumnNames) + "]");
    if (q.DateFormat != "yyyy-mm-dd") Add(out, "date=" + q.DateFormat);
    if (q.TimeFormat != "hh:mm:ss.zzz ampm") Add(out, "time=" + q.TimeFormat);
    if (q.DecimalSeparator != ".") Add(out, "decimal=" + q.DecimalSeparator);
    if (q.TransactionTables) Add(out, "tx=[" + Strings(*q.TransactionTables) + "]");
    if (!q.SubQueries.empty()) {
        std::string subs = "subs={";
        for (std::size_t i = 0; i < q.SubQueries.size(); ++i)
            subs += (i > 0 ? " | " : "") + DumpQuery(*q.SubQueries[i]);
        Add(out, subs + "}");
    }
    if (!q.SetQueries.empty()) {
        std::string members = "members={";
        for (std::size_t i = 0; i < q.SetQueries.size(); ++i)
            members += (i > 0 ? " | " : "") + DumpQuery(*q.SetQueries[i]);
        Add(out, members + "}");
    }
    return out;
}

}  // namespace vesora::testing
