// What the contact list reports print, free of the report layer: the group
// a contact falls in for each sort order and its heading, the lines of the
// multi-value lists, the blocks of the full report for one contact and a set
// of sections, and the lines of a label or an envelope.
//
// Headings take the first whole character of a name, never its first byte;
// by full name the group is that character upper-cased (a one-byte letter
// field cannot hold an accented one). Protected cells of confidential data
// and protected web pages are never read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesora {
class TDataSet;
class TFormModuloDatos;
}  // namespace vesora

namespace vesora::contacts {

// The sections of the full report, bit by bit.
enum TReportSection : int {
    rsPhoto = 0, rsCommunication, rsInformation, rsCompanyContacts, rsOtherPhones, rsOtherEmails, rsOtherWebs,
    rsPersonalCommunication, rsPersonalInformation, rsOtherPersonalPhones, rsOtherPersonalEmails,
    rsOtherPersonalWebs, rsConfidential, rsProtectedWebs, rsUserFields, rsCategories, rsNotes, rsPocketNotes,
    rsSectionCount
};
using TSectionSet = std::uint32_t;
inline constexpr TSectionSet kAllSections = (1u << rsSectionCount) - 1;
inline bool Has(TSectionSet set, int section) { return (set >> section & 1u) != 0; }
// The section names of the chooser's list, in bit order.
const std::vector<std::string>& SectionNames();

// The group of the current contact and its heading, for a sort order 0..6.
struct TContactGroup {
    std::string Key;
    std::string Heading;
};
TContactGroup ContactGroupOf(TDataSet& query, int order);

// The lines of a multi-value list field.
enum class TListKind { Pairs, Phones, CompanyContacts, Confidential, ProtectedWebs };
std::vector<std::string> ListLines(TDataSet& query, const std::string& field, TListKind kind);

// One block of a contact in the full report: an optional photo file and
// address lines at the left, then rows of caption and value.
struct TContactBlock {
    std::string Band;
    std::string Photo;  // a regular file, or empty
    std::vector<std::string> Address;
    std::vector<std::string> Captions;
    std::vector<std::string> Values;
};
// The name line's parts.
struct TContactHeader {
    std::string Name, GroupCaption, Group, Kind;
};
TContactHeader ContactHeaderOf(TDataSet& query);
// The blocks that print for the current contact of the data module's
// contacts query, in order (the separator not included).
std::vector<TContactBlock> FullReportBlocks(TFormModuloDatos& data, TDataSet& query, TSectionSet sections);

// "Rapport des adresses (trié par Nom complet)" and the like.
std::string ReportTitleWithOrder(const std::string& title, const std::string& orderCaption);

// A label's lines from mailing address lines: blankLines empty lines, then
// each line that is not blank once trimmed, after indent spaces.
void AddLabelLines(const std::vector<std::string>& address, int indent, int blankLines,
                   std::vector<std::string>& memo);

// The display label of a query field followed by ":".
std::string CaptionOf(TDataSet& query, const std::string& field);

}  // namespace vesora::contacts
