// The embedded document's stream and container: documents read back as
// written, bytes that are no stream of ours kept as they are, lengths that
// do not add up refused, the new empty documents read by Python's zipfile,
// and temporary copies that stay in their own owner-only folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "python_oracle.h"
#include "shell/ole_document.h"
#include "temp_folder.h"

namespace vesora {
namespace {

using namespace IconoOle;
namespace fs = std::filesystem;

// Follows an embedded document through its three forms: the encoded stream of a file name and
// bytes, the container that loads such a stream or holds foreign bytes, and the temporary copy on
// disk that another program may edit. This helper builds the valid streams; the tests damage them
// to check refusals, or load them into a container and read its field value back. The archive test
// hands the new documents' bytes to Python, so they are judged by an independent reader.
std::string Stream(const std::string& name, const std::string& bytes) { return EncodeOleDocument({name, bytes}); }

TEST(OleDocument, StreamsReadBackAndBadLengthsAreNoStream) {
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after "a".
    const std::string binary("a\0b\xff", 4);
    const std::optional<TOleDocument> back = DecodeOleDocument(Stream("Lettre é.odt", binary));
    // Stops the test here, as the lines below dereference the optional.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->FileName, "Lettre é.odt");
    EXPECT_EQ(back->Bytes, binary);
    // An empty name with empty bytes is still a valid stream, unlike the empty string refused
    // below.
    EXPECT_TRUE(DecodeOleDocument(Stream("", "")));

    const std::string good = Stream("a.odt", "12345");
    // The offsets follow the layout: the marker in bytes 0 to 7, the version in byte 8, the name's
    // length from byte 9. A change to the header has to be carried over to these cuts.
    const std::string cases[] = {
        "",
        good.substr(0, 10),                             // cut in the name's length
        good.substr(0, good.size() - 1),                // one byte short of the document
        good + "x",                                     // a byte after it
        "XsOleDoc" + good.substr(8),                    // another marker
        good.substr(0, 8) + '\x02' + good.substr(9),    // another version
        good.substr(0, 9) + "\xff\xff" + good.substr(11),  // a name longer than the stream
        std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),  // an older container's data
    };
    for (const std::string& bad : cases) EXPECT_FALSE(DecodeOleDocument(bad)) << bad.size();
}

TEST(OleDocument, TheContainerKeepsWhatItCannotReadByteForByte) {
    TOleContainer container;
    container.Load(std::nullopt);
    EXPECT_FALSE(container.HasObject());
    EXPECT_FALSE(container.FieldValue());
    EXPECT_EQ(container.Size(), 0u);

    // 4 + 2996 = 3000 bytes, which integer division by 1024 turns into 2.
    const std::string older = std::string("\xD0\xCF\x11\xE0", 4) + std::string(2996, '\x07');
    container.Load(older);
    EXPECT_EQ(container.Held(), THeld::Foreign);
    EXPECT_EQ(container.FieldValue(), older);
    EXPECT_EQ(container.Size() / 1024, 2u);  // "Taille : 2 Ko"

    // Size counts the whole encoded stream: 980 bytes of content, 5 of name and 15 of header make
    // 1000, which shows as 0 Ko.
    container.Load(Stream("n.txt", std::string(1000 - 20, 'x')));
    EXPECT_EQ(container.Held(), THeld::Document);
    EXPECT_EQ(container.Size(), 1000u);
    EXPECT_EQ(container.Size() / 1024, 0u);
    container.ReplaceBytes("changed");
    EXPECT_EQ(DecodeOleDocument(*container.FieldValue())->Bytes, "changed");

    container.DestroyObject();
    EXPECT_FALSE(container.FieldValue());  // the field is cleared
}

TEST(OleDocument, InsertsAFileByItsBaseName) {
    testing::TTempFolder folder;
    const std::string path = folder.Path() + "/Devis 2026.pdf";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before InsertFile reads it.
    std::ofstream(path, std::ios::binary) << "%PDF-1.4 contenu";
    TOleContainer container;
    // Starts from foreign bytes, so the insertion also has to replace what was held.
    container.Load(std::string("older"));
    container.InsertFile(path);
    EXPECT_EQ(container.Document().FileName, "Devis 2026.pdf");
    EXPECT_EQ(container.Document().Bytes, "%PDF-1.4 contenu");

    EXPECT_THROW(container.InsertFile(folder.Path() + "/absent.odt"), std::runtime_error);
    EXPECT_EQ(container.Document().FileName, "Devis 2026.pdf");  // unchanged by the failure
}

TEST(OleDocument, TheNewEmptyDocumentsAreOpenDocumentArchives) {
    TOleContainer text, sheet;
    text.CreateEmpty(okWord);
    sheet.CreateEmpty(okExcel);
    EXPECT_EQ(text.Document().FileName, "Document.odt");
    EXPECT_EQ(sheet.Document().FileName, "Classeur.ods");
    for (const TOleContainer* c : {&text, &sheet}) {
        // testzip gives None when every entry's checksum holds, and compress_type 0 means stored.
        // OpenDocument wants the mimetype entry first and uncompressed, so that the type can be
        // read at a fixed place.
        const std::string out = testing::RunPython(R"(
import io, sys, zipfile, xml.dom.minidom
z = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read()))
first = z.infolist()[0]
print(z.testzip(), first.filename, first.compress_type, z.read("mimetype").decode())
xml.dom.minidom.parseString(z.read("content.xml"))
xml.dom.minidom.parseString(z.read("META-INF/manifest.xml"))
)",
                                                   c->Document().Bytes);
        const std::string mime = c == &text ? "application/vnd.oasis.opendocument.text"
                                            : "application/vnd.oasis.opendocument.spreadsheet";
        EXPECT_EQ(out, "None mimetype 0 " + mime + "\n");
    }
}

TEST(OleDocument, TheTemporaryCopyStaysInItsOwnFolder) {
    testing::TTempFolder temp;
    const struct {
        const char* stored;
        const char* base;
    } cases[] = {
        {"../../x", "x"}, {"a/b.odt", "b.odt"}, {"..", "document"}, {"", "document"},
        {"c:\\docs\\lettre.odt", "lettre.odt"}, {"\x01mal\x1f.odt", "mal.odt"}, {".cache", "cache"},
    };
    for (const auto& c : cases) {
        // Declared outside the inner block because the folder is looked for again after the copy
        // is destroyed.
        std::string folder;
        {
            TOleTempCopy copy(temp.Path(), {c.stored, "contenu"});
            folder = copy.Folder();
            // Just the part after the last slash or backslash is kept, without control characters
            // or a leading dot; a name that leaves nothing becomes "document".
            EXPECT_EQ(fs::path(copy.Path()).filename().string(), c.base) << c.stored;
            EXPECT_EQ(fs::path(copy.Path()).parent_path(), fs::path(folder));
            EXPECT_EQ(fs::path(folder).parent_path(), fs::path(temp.Path()));
            struct stat file {}, dir {};
            ASSERT_EQ(stat(copy.Path().c_str(), &file), 0);
            ASSERT_EQ(stat(folder.c_str(), &dir), 0);
            // The mask drops the file type but keeps the setuid, setgid and sticky bits, so these
            // must be clear too.
            EXPECT_EQ(file.st_mode & 07777, 0600u) << c.stored;
            EXPECT_EQ(dir.st_mode & 07777, 0700u) << c.stored;

            // An empty optional means untouched; once the file is rewritten, its new content comes
            // back.
            EXPECT_FALSE(copy.ChangedBytes());
            std::ofstream(copy.Path(), std::ios::binary | std::ios::trunc) << "modifié";
            EXPECT_EQ(copy.ChangedBytes(), "modifié");
        }
        // The copy's destructor has run at the closing brace and must have removed the folder,
        // edited file included.
        EXPECT_FALSE(fs::exists(folder)) << c.stored;
    }
}

}  // namespace
}  // namespace vesora
