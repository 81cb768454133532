// Sending records through the mail program, with a recording mail program:
// pages and texts by mode, the attachment names, the recipient lists, the
// files handed over, and the delimited text read back by Python's csv.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "comms/mail_records.h"
#include "platform/db/field.h"
#include "tests/foundation/python_oracle.h"
#include "tests/foundation/scripted_boxes.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;

class TRecordingProgram : public TMailProgram {
public:
    std::vector<std::vector<std::string>> Calls;
    bool Result = true;
    bool Run(const std::vector<std::string>& arguments) override {
        Calls.push_back(arguments);
        return Result;
    }
};

TEST(MailRecords, PagesTextsAndDefaultNamesByMode) {
    // A single piece of information has no attachment, so it needs no page for a file.
    EXPECT_EQ(SendRecordsPages(smInfo), (std::vector<std::string>{"tsInfoBasica", "tsDestino"}));
    EXPECT_EQ(SendRecordsPages(smRecordText).size(), 4u);
    EXPECT_EQ(SendRecordsPages(smAllText).front(), "tsDatos");
    // The page for the file name comes last in an archive of all records, while the data page
    // opens the text mode of all records.
    EXPECT_EQ(SendRecordsPages(smAllArchive).back(), "tsDirectorio");
    // The sentence agrees with the number of records it announces.
    const struct {
        int Mode, Count;
        const char* Text;
    } texts[] = {
        {smAllText, 12,
         "Les 12 enregistrements présents dans la base de données de \"Fiches\" vont être envoyés par e-mail au "
         "format de texte."},
        {smAllArchive, 1,
         "L'enregistrement présent dans la base de données de \"Fiches\" va être envoyé par e-mail au format du "
         "programme."},
        {smAllText, 0, "Aucun enregistrement n'est présent dans la base de données de \"Fiches\" : rien ne sera envoyé."},
        {smRecordArchive, 1,
         "L'enregistrement actuel de la base de données de \"Fiches\" va être envoyé par e-mail au format du "
         "programme."},
        {smInfo, 1, "Une donnée de l'enregistrement actuel de la base de données de \"Fiches\" va être envoyée par e-mail."},
    };
    for (const auto& t : texts) EXPECT_EQ(SendRecordsInfoText(t.Mode, "Fiches", t.Count), t.Text) << t.Count;
    const TDateTime day = EncodeDate(2012, 3, 5);
    // The name is built from program, subject, record count, computer and date; the mode picks the
    // extension, .exp for an archive and .txt for text.
    EXPECT_EQ(DefaultRecordsFileName(smAllArchive, "Vesora", "Fiches", 12, "poste", day),
              "Vesora Fiches (12) PC-poste 5-mar-2012.exp");
    // With no computer name the whole "PC-" part drops out, and no double space is left in its
    // place.
    EXPECT_EQ(DefaultRecordsFileName(smRecordText, "Vesora", "Fiches", 1, "", day), "Vesora Fiches (1) 5-mar-2012.txt");
}

TEST(MailRecords, AttachmentNames) {
    const struct {
        // An archive must end in .exp in either case, while text takes another extension or none.
        // Names that carry a path, are "..", are empty or hold a line break are refused in the
        // modes tried here.
        int mode;
        const char* name;
        bool ok;
    } cases[] = {
        {smRecordArchive, "a.exp", true},  {smRecordArchive, "a.EXP", true}, {smRecordArchive, "a.txt", false},
        {smRecordText, "a.csv", true},     {smRecordText, "a", true},        {smRecordArchive, "../x.exp", false},
        {smRecordText, "../x.txt", false}, {smRecordText, "/tmp/x", false},  {smRecordText, "..", false},
        {smRecordText, "", false},         {smRecordText, "a\nb", false},
    };
    for (const auto& c : cases) {
        int kind = -1;
        // The check returns the error text, so an empty optional means the name is accepted.
        EXPECT_EQ(!CheckRecordsFileName(c.mode, c.name, kind).has_value(), c.ok) << c.name;
    }
    // Starts at a value that is no box kind, so the mkError below can only come from the check.
    int kind = -1;
    EXPECT_NE(CheckRecordsFileName(smAllArchive, "x.txt", kind)->find("\".exp\""), std::string::npos);
    EXPECT_EQ(kind, Avisos::mkError);
}

TEST(MailRecords, RecipientListsRefuseDuplicatesAndCanDropNames) {
    TRecipientLists lists;
    EXPECT_TRUE(lists.Add(rcTo, StripAddressLabel("Bureau: a@example.org"), "Alice"));
    EXPECT_FALSE(lists.Add(rcTo, "a@example.org", "Alice"));
    // Duplicates are refused within one list only, so the same address may stand in To and Cc.
    EXPECT_TRUE(lists.Add(rcCc, "a@example.org", "Alice"));
    EXPECT_TRUE(lists.Add(rcTo, "b@example.org", "Bob"));
    EXPECT_EQ(lists.To, (std::vector<std::string>{"a@example.org", "b@example.org"}));
    // Without names the addresses take their place, so ToNames stays as long as To.
    EXPECT_EQ(lists.ForMessage(false).ToNames, lists.To);
    EXPECT_EQ(lists.ForMessage(true).ToNames, (std::vector<std::string>{"Alice", "Bob"}));
    // The address and its name go together; removing only one would shift every later name onto
    // the wrong address.
    lists.Remove(rcTo, 0);
    EXPECT_EQ(lists.To, std::vector<std::string>{"b@example.org"});
    EXPECT_EQ(lists.ToNames, std::vector<std::string>{"Bob"});
}

struct MailRecordsRun : ::testing::Test {
    fs::path folder = fs::temp_directory_path() / ("vesora_records_" + std::to_string(getpid()));
    TRecordingProgram program;
    testing::TScriptedBoxes boxes;
    testing::TMemoryDataSet cards;
    std::vector<std::string> archived;  // what the archive writer saw: path and filter

    void SetUp() override {
        fs::remove_all(folder);
        cards.Structure = {{"IdRegistro", ftInteger}, {"sTitulo", ftString, 40}};
        cards.Open();
        // Each title holds a semicolon, the separator of the text export, so the export has to
        // quote it.
        for (int i = 1; i <= 12; ++i)
            cards.AppendRecordValues({Variant(i), Variant("Fiche; n° " + std::to_string(i))});
    }
    void TearDown() override { fs::remove_all(folder); }

    TSendRecords Sender() {
        return TSendRecords(folder.string(), program, boxes,
                            [this](const std::string& path, TDataSet& query, bool, bool, const TArchiveProgress&) {
                                // The filter is read while the writer runs, because the sender
                                // puts the query's own filter back before Send returns.
                                archived = {path, query.Filtered() ? query.Filter() : ""};
                                std::ofstream(path) << "archive";
                                return true;
                            });
    }
    TSendRecordsRequest Request(int mode, const std::string& name) {
        TSendRecordsRequest r;
        r.Mode = mode;
        r.FileName = name;
        r.Query = &cards;
        // Record 4 is what the current-record modes must filter on.
        r.RecordId = 4;
        r.Subject = "Fiches";
        r.Recipients.Add(rcTo, "a@example.org", "Alice");
        return r;
    }
};

TEST_F(MailRecordsRun, TheArchiveOfTheCurrentRecordIsHandedOverAndStays) {
    auto sender = Sender();
    ASSERT_TRUE(sender.Send(Request(smRecordArchive, "Fiches (1).exp")));
    ASSERT_EQ(archived.size(), 2u);
    // The archive writer gets the whole query, and this filter is what narrows it to the requested
    // record.
    EXPECT_EQ(archived[1], "IdRegistro = 4");
    EXPECT_FALSE(cards.Filtered());  // the query's filter as it was
    ASSERT_EQ(program.Calls.size(), 1u);
    const auto& args = program.Calls[0];
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(args[0], "--attach");
    EXPECT_EQ(fs::path(args[1]).filename(), "Fiches (1).exp");
    // The attachment lies one level below the mail folder, in a subfolder, so it can keep the
    // exact name the user gave.
    EXPECT_EQ(fs::path(args[1]).parent_path().parent_path(), folder);
    EXPECT_TRUE(fs::exists(args[1]));  // the mail program may read it after returning
    EXPECT_EQ(args.back().rfind("mailto:", 0), 0u);

    // The files outlive the send and go only when this is called.
    RemoveMailFolders(folder.string());
    EXPECT_FALSE(fs::exists(args[1]));
}

TEST_F(MailRecordsRun, RefusedNamesAndAFailedHandOverAreShown) {
    auto sender = Sender();
    EXPECT_FALSE(sender.Send(Request(smRecordArchive, "../x.exp")));
    // From a subfolder of the mail folder, "../x.exp" would land here.
    EXPECT_FALSE(fs::exists(folder / "x.exp"));
    EXPECT_FALSE(sender.Send(Request(smAllArchive, "x.txt")));
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[0].message, "Nom de fichier incorrect :\r\r../x.exp");
    // Both names were refused before anything reached the mail program.
    EXPECT_TRUE(program.Calls.empty());
    program.Result = false;
    // Sending information needs no file, so the empty name passes and the only failure left is the
    // launch itself.
    EXPECT_FALSE(sender.Send(Request(smInfo, "")));
    EXPECT_EQ(boxes.Shown.back().message, "Le programme de messagerie n'a pas pu être lancé.");
}

TEST_F(MailRecordsRun, AllRecordsAsTextReadBackByPythonCsv) {
    auto sender = Sender();
    ASSERT_TRUE(sender.Send(Request(smAllText, "fiches.txt")));
    ASSERT_EQ(sender.Attachments().size(), 1u);
    const std::string out = testing::RunPython(
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.stdin.read().strip(), encoding='utf-8', newline=''), delimiter=';'))\n"
        "print(len(rows), rows[0], rows[12])\n",
        sender.Attachments()[0]);
    // 13 rows are the header and 12 records, so index 12 is the last record; its title comes back
    // in one piece although it holds the separator.
    EXPECT_EQ(out, "13 ['IdRegistro', 'sTitulo'] ['12', 'Fiche; n° 12']\n");
}

}  // namespace
}  // namespace vesora
