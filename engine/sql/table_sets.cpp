// Table sets of expressions.
#include "engine/sql/table_sets.h"

#include <algorithm>
#include <vector>

#include "engine/core/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_tree.h"

namespace vesora {

namespace {

// Cuts a set such as "A;B" at each ";" into the names "A" and "B". The piece after the last ";" is
// added before the loop ends, so a text without ";" yields one piece.
std::vector<std::string> SplitSet(const std::string& set) {
    TSourceAliasStringList list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = set.find(';', start);
        list.Add(set.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.Strings(i));
    return names;
}

// Names match without regard to case, as correlation names do elsewhere in the statement.
bool Holds(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& held) { return vdblb::CompareNoCase(held, name) == 0; });
}

// The order of the arguments matters: each name of smaller must occur in larger, and names found
// only in larger are ignored.
bool HoldsAll(const std::vector<std::string>& larger, const std::vector<std::string>& smaller) {
    return std::all_of(smaller.begin(), smaller.end(), [&](const std::string& name) { return Holds(larger, name); });
}

// Declared ahead because MergeNodes and Tables call each other.
bool Tables(const TDataQuery& query, TExpToken& node, std::string& set, int depth);

// Merges the sets of the nodes in turn; true when a node mixes or a merge does.
bool MergeNodes(const TDataQuery& query, std::initializer_list<TExpToken*> nodes, std::string& set, int depth) {
    bool mixed = false;
    for (TExpToken* node : nodes) {
        if (node == nullptr) continue;
        std::string own;
        // The flag only ever goes up: a failed merge can leave the set empty, and a later node
        // would then merge into it without complaint.
        if (Tables(query, *node, own, depth + 1)) mixed = true;
        std::string merged;
        if (MergeTableSets(set, own, merged)) mixed = true;
        set = merged;
    }
    return mixed;
}

// Puts the tables of this query that the node uses into set and returns true when they are mixed.
// It also binds the columns it visits, so a call changes the tree.
bool Tables(const TDataQuery& query, TExpToken& node, std::string& set, int depth) {
    set.clear();
    // Past the depth limit the node counts as mixed with an empty set, which stops the recursion.
    if (depth > MaxExpressionDepth) return true;
    switch (node.Kind) {
        case ekColumn: {
            if (node.Name.empty() || node.Name == "*") return false;  // a sub-query, or "*"
            TSourceTable* table = query.TableOfColumn(node);
            // A column of an enclosing query adds no table, so for this query it acts like a
            // constant.
            if (table == nullptr || table->Query != &query) return false;
            node.SourceTable = table;
            node.TableName = table->CorrelationName;
            set = table->CorrelationName;
            return false;
        }
        case ekUnaryOperator:
            return node.Left != nullptr && Tables(query, *node.Left, set, depth + 1);
        case ekBinaryOperator:
        case ekTextCompare: {
            std::string left;
            std::string right;
            // Both sides are read into locals before the results are combined, so the right side's
            // columns are bound even when the left is already mixed.
            const bool leftMixed = node.Left != nullptr && Tables(query, *node.Left, left, depth + 1);
            const bool rightMixed = node.Right != nullptr && Tables(query, *node.Right, right, depth + 1);
            const bool mergeMixed = MergeTableSets(left, right, set);
            // A comparison with columns on both sides may span tables: A.x = B.y gives "A;B" and
            // is not mixed, while A.x + B.y gives the same set and is.
            const bool columnComparison = IsComparison(node) && vdblb::ContainsColumnReference(node.Left.get()) &&
                                          vdblb::ContainsColumnReference(node.Right.get());
            return leftMixed || rightMixed || (!columnComparison && mergeMixed);
        }
        case ekPredicate:
        case ekFunction: {
            bool mixed = false;
            for (const TExpTree& argument : node.Arguments)
                if (argument && MergeNodes(query, {argument.get()}, set, depth)) mixed = true;
            // An IN sub-query is mixed even if its arguments use a single table; set still holds
            // their tables.
            if (node.Kind == ekPredicate && (node.Code == opInSubQuery || node.Code == opNotInSubQuery))
                mixed = true;
            return mixed;
        }
        default:
            return false;
    }
}

}  // namespace

bool IsComparison(const TExpToken& node) {
    // The range test relies on the comparison codes being consecutive from opEqual to
    // opLessOrEqual.
    return (node.Kind == ekBinaryOperator || node.Kind == ekTextCompare) && node.Code >= opEqual &&
           node.Code <= opLessOrEqual;
}

bool GetExpressionTables(const TDataQuery& query, TExpToken& node, std::string& tableSet) {
    return Tables(query, node, tableSet, 0);
}

// Returns true when neither set covers the other. "A" with "a" gives "A" and false, "A" with "B"
// gives "A;B" and true, "A;B" with "B" gives "A;B" and false. An empty set yields the other one
// unchanged.
bool MergeTableSets(const std::string& a, const std::string& b, std::string& result) {
    if (a.empty() || b.empty()) {
        result = a.empty() ? b : a;
        return false;
    }
    if (a.find(';') == std::string::npos && b.find(';') == std::string::npos) {
        if (vdblb::CompareNoCase(a, b) == 0) {
            result = a;
            return false;
        }
        // Only two single names are ever joined into a longer set.
        result = a + ";" + b;
        return true;
    }
    const std::vector<std::string> first = SplitSet(a);
    const std::vector<std::string> second = SplitSet(b);
    if (first.size() == second.size()) {
        if (HoldsAll(first, second)) {
            result = a;
            return false;
        }
    } else {
        const bool firstLarger = first.size() > second.size();
        if (HoldsAll(firstLarger ? first : second, firstLarger ? second : first)) {
            result = firstLarger ? a : b;
            return false;
        }
    }
    // A longer set that neither covers nor is covered has no combined form: "A;B" with "C" returns
    // true with an empty result.
    result.clear();
    return true;
}

// AND and OR are searched down to their comparisons, and one match is enough. A.x = B.y matches;
// A.x = A.y and A.x = 5 do not.
bool IsCrossTableComparison(const TDataQuery& query, TExpToken& node) {
    if (node.Kind == ekBinaryOperator && (node.Code == opAnd || node.Code == opOr))
        return (node.Left && IsCrossTableComparison(query, *node.Left)) ||
               (node.Right && IsCrossTableComparison(query, *node.Right));
    if (!IsComparison(node) || !vdblb::ContainsColumnReference(node.Left.get()) ||
        !vdblb::ContainsColumnReference(node.Right.get()))
        return false;
    std::string left;
    std::string right;
    std::string merged;
    // The mixed flags are ignored here; only the merge of the two sides' sets decides.
    GetExpressionTables(query, *node.Left, left);
    GetExpressionTables(query, *node.Right, right);
    return MergeTableSets(left, right, merged);
}

}  // namespace vesora
