// The mail merge over the data module's datasets: the wildcard table
// (TblComodines), the current contact of the contacts query and the listed
// contacts as the recipients of a bulk e-mail run. Each borrows its dataset;
// the contacts query is walked from its first record and never left
// somewhere else than where a run put it (the wizard restores its bookmark).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "comms/mail_bulk_run.h"
#include "comms/mail_merge_wildcards.h"

namespace vesora {

class TDataSet;

// TblComodines, searched by sComodin without regard to case.
class TDataSetWildcards final : public TWildcardTable {
public:
    explicit TDataSetWildcards(TDataSet& table) : table_(table) {}
    std::optional<TWildcardRow> FindWildcard(const std::string& name) override;

private:
    TDataSet& table_;
};

// The current record of a contacts dataset.
class TDataSetContact final : public TMailMergeContact {
public:
    explicit TDataSetContact(TDataSet& query) : query_(query) {}
    std::string FieldText(const std::string& fieldName) const override;
    std::string MemoRows(const std::string& fieldName, int cellsPerRow) const override;

private:
    TDataSet& query_;
};

// The admissible fields of a dataset: (display name, field name) pairs of a
// list whose items carry their field as object (ListExportFields).
std::vector<TMergeField> MergeFieldsOf(const TDataSet& query,
                                       const std::function<void(const TDataSet&, class TStrings&)>& listFields);

// The records of the contacts query, each with its first usable address
// (the data module's reader: main address, else the first of the memo, else
// the personal ones).
class TContactRecipients final : public TMailRecipients {
public:
    using TAddressOf = std::function<std::string(TDataSet& query)>;
    TContactRecipients(TDataSet& query, TAddressOf addressOf);
    int Count() override;
    void First() override;
    void Next() override;
    std::string Address() override;
    std::string Name() override { return {}; }
    bool UseGivenName() override { return false; }
    const TMailMergeContact& Contact() override { return contact_; }

private:
    TDataSet& query_;
    TAddressOf addressOf_;
    TDataSetContact contact_;
};

// The lines of an address file as recipients; names are given names.
class TListRecipients final : public TMailRecipients {
public:
    // contact: what the substitution reads for tokens bound to other
    // fields than the title (the check forbids them for lists).
    TListRecipients(std::vector<std::string> addresses, std::vector<std::string> names,
                    const TMailMergeContact& contact);
    int Count() override { return int(addresses_.size()); }
    void First() override { at_ = 0; }
    void Next() override { ++at_; }
    std::string Address() override;
    std::string Name() override;
    bool UseGivenName() override { return !names_.empty(); }
    const TMailMergeContact& Contact() override { return contact_; }

private:
    std::vector<std::string> addresses_;
    std::vector<std::string> names_;
    const TMailMergeContact& contact_;
    std::size_t at_ = 0;
};

}  // namespace vesora
