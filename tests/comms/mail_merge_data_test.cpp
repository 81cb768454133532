// The mail merge over datasets: the wildcard table, the current contact and
// the contacts as recipients, over small in-memory tables.
#include <gtest/gtest.h>

#include "comms/mail_merge_data.h"
#include "platform/db/field.h"
#include "platform/os/string_list.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using testing::TMemoryDataSet;

// Two in-memory tables go through the whole merge: one becomes the wildcard lookup, the other
// supplies both the admissible fields and the recipients. A loop then moves the contact cursor and
// merges the same template line for each record, so every result depends on where the cursor
// stands. The labels must be set before the fields are gathered, and First must come before the
// first merge.
TEST(MailMergeData, WildcardsContactsAndRecipientsOverDataSets) {
    TMemoryDataSet wildcards;
    wildcards.Structure = {{"sComodin", ftString, 40}, {"mValor", ftMemo}, {"fPredefinido", ftBoolean}};
    wildcards.Open();
    wildcards.AppendRecordValues({Variant("FIRSTNAME"), Variant("[Nom]"), Variant(true)});
    wildcards.AppendRecordValues({Variant("PHONE"), Variant("[Téléphones]"), Variant(true)});
    wildcards.AppendRecordValues({Variant("SIGN"), Variant("L'équipe"), Variant(false)});

    TMemoryDataSet contacts;
    contacts.Structure = {{"Nombre", ftString, 60}, {"sEmailPpal", ftString, 100}, {"mTelefonos", ftMemo}};
    contacts.Open();
    contacts.AppendRecordValues({Variant("Durand"), Variant("d@example.org"), Variant("Bureau\r\r01 02\r")});
    contacts.AppendRecordValues({Variant("Sans adresse"), Variant(""), Variant("")});
    contacts.AppendRecordValues({Variant("Martin"), Variant("m@example.org"), Variant("")});
    // The wildcard values bind by label, "[Nom]" and "[Téléphones]", not by field name, so these
    // two labels are what ties FIRSTNAME to Nombre and PHONE to mTelefonos.
    contacts.FieldByName("Nombre")->SetDisplayLabel("Nom");
    contacts.FieldByName("mTelefonos")->SetDisplayLabel("Téléphones");

    TDataSetWildcards table(wildcards);
    ASSERT_TRUE(table.FindWildcard("sign"));
    EXPECT_EQ(table.FindWildcard("sign")->mValor, "L'équipe");
    // One letter more than SIGN: a lookup matches the whole name, not its beginning.
    EXPECT_FALSE(table.FindWildcard("SIGNE"));
    EXPECT_FALSE(table.FindWildcard(""));

    const auto fields = MergeFieldsOf(contacts, [](const TDataSet& data, TStrings& list) {
        for (int i = 0; i < data.FieldCount(); ++i) list.AddObject((*data.Fields())[i]->DisplayName(), (*data.Fields())[i]);
    });
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2].FieldName, "mTelefonos");

    TMailMerge merge(table, fields);
    TContactRecipients recipients(contacts, [](TDataSet& q) { return q.FieldByName("sEmailPpal")->AsString(); });
    EXPECT_EQ(recipients.Count(), 3);
    std::vector<std::string> seen;
    recipients.First();
    // A contact without an address still counts, so the loop runs three times.
    for (int i = 0; i < recipients.Count(); ++i) {
        std::vector<std::string> out;
        merge.SustituirComodines(false, "", recipients.Contact(), out, {"<<firstname>>: <<PHONE>><<SIGN>>"}, 1.0);
        seen.push_back(recipients.Address() + " " + out[0]);
        recipients.Next();
    }
    // In the first memo the two inner \r come out as two spaces and the last one as \r\n, which
    // puts the signature on a new line.
    EXPECT_EQ(seen, (std::vector<std::string>{"d@example.org Durand: Bureau  01 02\r\nL'équipe",
                                              " Sans adresse: L'équipe", "m@example.org Martin: L'équipe"}));
}

}  // namespace
}  // namespace vesora
