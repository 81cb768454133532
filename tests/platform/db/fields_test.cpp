// Field classes: values of every type through a dataset, texts and formats,
// conversion and range errors, events, old and current values, lookups.
#include <gtest/gtest.h>

#include "platform/db/typed_fields.h"
#include "platform/os/formatting.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"
#include "tests/platform/db/test_tables.h"

namespace vesora::testing {
namespace {

// The no-break space that separates thousands in the expected number texts.
const std::string Nbsp = "\u00A0";

// Builds an open, empty dataset with one field for each type under test. The number after a type
// is its size: a length for strings and bytes, and the decimals kept for ftBCD. The tables below
// find fields by these short names, so renaming one breaks their rows.
std::unique_ptr<TMemoryDataSet> MakeAllTypes() {
    auto ds = std::make_unique<TMemoryDataSet>();
    ds->SetName("AllTypes");
    ds->Structure = {
        {"S", ftString, 5},   {"F", ftFixedChar, 5}, {"W", ftWideString, 4}, {"G", ftGuid, 38},
        {"SI", ftSmallint},   {"I", ftInteger},      {"WD", ftWord},         {"AI", ftAutoInc},
        {"L", ftLargeint},    {"FL", ftFloat},       {"C", ftCurrency},      {"B", ftBCD, 2},
        {"BO", ftBoolean},    {"D", ftDate},         {"T", ftTime},          {"DT", ftDateTime},
        {"BY", ftBytes, 4},   {"VB", ftVarBytes, 4}, {"BL", ftBlob},         {"M", ftMemo},
        {"GR", ftGraphic},
    };
    ds->Open();
    return ds;
}

TEST(Fields, EveryTypeGetsItsFieldClassAndNativeSize) {
    auto ds = MakeAllTypes();
    struct {
        const char* Name;
        // Lambdas without captures convert to plain function pointers, which keeps the table
        // simple. The dynamic_cast also accepts a derived class, so a row proves that the field is
        // of that kind, not that it is exactly that class.
        bool (*IsClass)(TField*);
        // Text fields report more than their declared size, such as 6 for a size of 5 and 39 for
        // 38, while blob kinds report 0.
        int DataSize;
    } cases[] = {
        {"S", [](TField* f) { return dynamic_cast<TStringField*>(f) != nullptr; }, 6},
        {"F", [](TField* f) { return dynamic_cast<TFixedCharField*>(f) != nullptr; }, 6},
        {"W", [](TField* f) { return dynamic_cast<TWideStringField*>(f) != nullptr; }, 9},
        {"G", [](TField* f) { return dynamic_cast<TGuidField*>(f) != nullptr; }, 39},
        {"SI", [](TField* f) { return dynamic_cast<TSmallintField*>(f) != nullptr; }, 2},
        {"I", [](TField* f) { return dynamic_cast<TIntegerField*>(f) != nullptr; }, 4},
        {"WD", [](TField* f) { return dynamic_cast<TWordField*>(f) != nullptr; }, 2},
        {"AI", [](TField* f) { return dynamic_cast<TAutoIncField*>(f) != nullptr; }, 4},
        {"L", [](TField* f) { return dynamic_cast<TLargeintField*>(f) != nullptr; }, 8},
        {"FL", [](TField* f) { return dynamic_cast<TFloatField*>(f) != nullptr; }, 8},
        {"C", [](TField* f) { return dynamic_cast<TCurrencyField*>(f) != nullptr; }, 8},
        {"B", [](TField* f) { return dynamic_cast<TBCDField*>(f) != nullptr; }, 34},
        {"BO", [](TField* f) { return dynamic_cast<TBooleanField*>(f) != nullptr; }, 2},
        {"D", [](TField* f) { return dynamic_cast<TDateField*>(f) != nullptr; }, 4},
        {"T", [](TField* f) { return dynamic_cast<TTimeField*>(f) != nullptr; }, 4},
        {"DT", [](TField* f) { return dynamic_cast<TDateTimeField*>(f) != nullptr; }, 8},
        {"BY", [](TField* f) { return dynamic_cast<TBytesField*>(f) != nullptr; }, 4},
        {"VB", [](TField* f) { return dynamic_cast<TVarBytesField*>(f) != nullptr; }, 4},
        {"BL", [](TField* f) { return dynamic_cast<TBlobField*>(f) != nullptr && f->IsBlob(); }, 0},
        {"M", [](TField* f) { return dynamic_cast<TMemoField*>(f) != nullptr; }, 0},
        {"GR", [](TField* f) { return dynamic_cast<TGraphicField*>(f) != nullptr; }, 0},
    };
    // The count matches the rows of the table, so a type added to MakeAllTypes fails here until it
    // gets a row.
    ASSERT_EQ(ds->FieldCount(), 21);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TField* f = ds->FieldByName(c.Name);
        EXPECT_TRUE(c.IsClass(f));
        EXPECT_EQ(f->DataSize(), c.DataSize);
        // FieldNo counts from 1 and Index from 0.
        EXPECT_EQ(f->FieldNo(), f->Index() + 1);
    }
}

// Written and Read are kept apart because storing a value may cut, pad, round or convert it.
struct TValueCase {
    const char* Field;
    Variant Written;
    Variant Read;         // Value() after a post and a reopen
    const char* Display;  // DisplayText
};

TEST(Fields, ValuesOfEveryTypeSurvivePostAndReopen) {
    // A leap day, so a wrong calendar calculation would show. Adding a time to a date gives one
    // moment, and the D row then expects only the date part to be kept.
    TDateTime date = EncodeDate(2024, 2, 29);
    TDateTime time = EncodeTime(13, 45, 30, 0);
    // With its braces the text has 38 characters, exactly the size of field G.
    const std::string guid = "{0B0C5A4E-1F2D-4C3B-9A8E-7D6C5B4A3F2E}";
    // Some rows change on the way. 3.14159 keeps two decimals and reads as 3.14, which is 31400
    // because TCurrency counts ten-thousandths. BY pads three bytes to four with a zero, whereas
    // VB cuts five bytes to four. The BL row gives its length explicitly, as the text would
    // otherwise end at its zero byte.
    const TValueCase cases[] = {
        {"S", "Abc", "Abc", "Abc"},
        {"S", "ééé", "éé", "éé"},  // cut to 5 bytes on a character boundary
        {"F", "ab   ", "ab", "ab"},
        {"W", "élans", "élan", "élan"},  // 4 characters
        {"G", guid, guid, guid.c_str()},
        {"SI", std::int32_t{-12}, std::int32_t{-12}, "-12"},
        {"I", "123456", std::int32_t{123456}, "123456"},
        {"WD", std::int32_t{65535}, std::int32_t{65535}, "65535"},
        {"L", std::int64_t{9000000000}, std::int64_t{9000000000}, "9000000000"},
        {"FL", 1.5, 1.5, "1,5"},
        {"C", 12.5, 12.5, "12,50 \u20AC"},
        {"B", 3.14159, TCurrency::FromScaled(31400), "3,14"},
        {"BO", true, true, "True"},
        {"D", Variant::FromDateTime(date + time), Variant::FromDateTime(date), "29/02/2024"},
        {"T", Variant::FromDateTime(time), Variant::FromDateTime(time), "13:45:30"},
        {"DT", Variant::FromDateTime(date + time), Variant::FromDateTime(date + time), "29/02/2024 13:45:30"},
        {"BY", std::vector<std::uint8_t>{1, 2, 3}, std::vector<std::uint8_t>{1, 2, 3, 0}, "(Bytes)"},
        {"VB", std::vector<std::uint8_t>{9, 8, 7, 6, 5}, std::vector<std::uint8_t>{9, 8, 7, 6}, "(VarBytes)"},
        {"BL", std::string("\x01\x00\x02", 3), std::string("\x01\x00\x02", 3), "(BLOB)"},
        {"M", "line 1\r\nline 2", "line 1\r\nline 2", "(MEMO)"},
        {"GR", "GIF89a", "GIF89a", "(GRAPHIC)"},
    };
    for (const TValueCase& c : cases) {
        SCOPED_TRACE(c.Field);
        // Each row gets a new dataset with a single record, so the field read after reopening can
        // only belong to that record.
        auto ds = MakeAllTypes();
        ds->Append();
        ds->FieldByName(c.Field)->SetValue(c.Written);
        ds->Post();
        ds->Close();
        ds->Open();
        // The field is fetched again because closing the dataset frees its default fields, and a
        // pointer taken before Close would dangle.
        TField* f = ds->FieldByName(c.Field);
        EXPECT_FALSE(f->IsNull());
        EXPECT_TRUE(f->Value() == c.Read) << f->Value().AsString();
        EXPECT_EQ(f->DisplayText(), c.Display);
    }
}

TEST(Fields, NullValuesReadAsEmpty) {
    auto ds = MakeAllTypes();
    ds->Append();
    // The record is posted without any field being set, so whatever is not null afterwards was
    // supplied by the dataset itself.
    ds->Post();
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = (*ds->Fields())[i];
        SCOPED_TRACE(f->FieldName());
        // The auto-increment field is the one exception: posting gives it a value, and the first
        // record gets 1.
        if (f->DataType() == ftAutoInc) {
            EXPECT_EQ(f->AsInteger(), 1) << "the auto-increment value was not assigned";
            continue;
        }
        EXPECT_TRUE(f->IsNull());
        EXPECT_TRUE(f->Value().IsNull());
        // Blob and binary fields show a placeholder instead of their content, so an empty display
        // text is not expected of them.
        if (!f->IsBlob() && dynamic_cast<TBinaryField*>(f) == nullptr) {
            EXPECT_EQ(f->DisplayText(), "");
        }
    }
    // The case of the placeholder tells the two states apart: "(memo)" for a null memo, "(MEMO)"
    // for one with content.
    EXPECT_EQ(ds->FieldByName("M")->DisplayText(), "(memo)");
    // Typed reads of a null field return 0, an empty string or false and do not throw, so callers
    // must use IsNull to tell null from a real zero.
    EXPECT_EQ(ds->FieldByName("I")->AsInteger(), 0);
    EXPECT_EQ(ds->FieldByName("S")->AsString(), "");
    EXPECT_FALSE(ds->FieldByName("BO")->AsBoolean());
}

// Initial comes last and has a default, so a row names it only when 7 does not suit the field, as
// with the date and the bytes.
struct TErrorCase {
    const char* Field;
    std::function<void(TField*)> Write;
    const char* Message;
    Variant Initial = std::int32_t{7};
};

TEST(Fields, BadValuesAreRefusedAndTheOldValueKept) {
    // The rows reach the refusal by different ways: out of range, unreadable text, a variant that
    // does not convert and an unsupported kind of access. "1.5" is refused for FL because the
    // decimal separator here is the comma.
    const TErrorCase cases[] = {
        {"SI", [](TField* f) { f->SetAsString("40000"); },
         "40000 n'est pas une valeur permise pour le champ « SI ». Les valeurs vont de -32768 à 32767"},
        {"WD", [](TField* f) { f->SetAsInteger(-1); },
         "-1 n'est pas une valeur permise pour le champ « WD ». Les valeurs vont de 0 à 65535"},
        {"I", [](TField* f) { f->SetAsFloat(3e9); },
         "3000000000 n'est pas une valeur permise pour le champ « I ». Les valeurs vont de -2147483648 à 2147483647"},
        {"I", [](TField* f) { f->SetAsString("12a"); }, "« 12a » n'est pas un nombre entier permis pour le champ « I »"},
        {"FL", [](TField* f) { f->SetAsString("1.5"); }, "« 1.5 » n'est pas un nombre permis pour le champ « FL »"},
        {"BO", [](TField* f) { f->SetAsString("maybe"); }, "« maybe » n'est pas une valeur oui/non permise pour le champ « BO »"},
        {"D", [](TField* f) { f->SetAsString("31/02/2024"); }, "« 31/02/2024 » n'est pas une date",
         Variant::FromDateTime(EncodeDate(2024, 2, 28))},
        {"I", [](TField* f) { f->SetValue("abc"); }, "Impossible de convertir une valeur de type (String) en type (Int64)"},
        {"BY", [](TField* f) { f->SetAsDateTime(0); }, "Le champ « BY » ne peut pas être lu comme DateTime",
         std::vector<std::uint8_t>{7, 7, 7, 7}},
    };
    for (const TErrorCase& c : cases) {
        SCOPED_TRACE(c.Message);
        auto ds = MakeAllTypes();
        ds->Append();
        TField* f = ds->FieldByName(c.Field);
        f->SetValue(c.Initial);
        // The starting value is read back through the field, since the field may hold it in
        // another type than the one in the table.
        Variant before = f->Value();
        try {
            // The handler catches the general Exception, not just EDatabaseError, because the rows
            // also cover errors of date parsing and variant conversion.
            c.Write(f);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, c.Message);
        }
        EXPECT_TRUE(f->Value() == before);
        // The record was only a place to write to and is dropped without being posted.
        ds->Cancel();
    }
}

TEST(Fields, MinAndMaxValuesNarrowTheRange) {
    auto ds = MakeAllTypes();
    // The static_cast is unchecked and relies on the field being of the class that the table of
    // field classes above tests.
    auto* i = static_cast<TIntegerField*>(ds->FieldByName("I"));
    auto* fl = static_cast<TFloatField*>(ds->FieldByName("FL"));
    i->MinValue = 1;
    // Both limits are inclusive: 100 is accepted, while 101 and 0 are refused.
    i->MaxValue = 100;
    fl->MinValue = -1;
    fl->MaxValue = 1;
    ds->Append();
    i->SetAsInteger(100);
    EXPECT_THROW(i->SetAsInteger(101), EDatabaseError);
    EXPECT_THROW(i->SetAsInteger(0), EDatabaseError);
    fl->SetAsFloat(0.5);
    EXPECT_THROW(fl->SetAsFloat(1.5), EDatabaseError);
    // A refused write leaves the last accepted value in place, so i still holds 100 and fl 0.5.
    EXPECT_EQ(i->AsInteger(), 100);
    EXPECT_EQ(fl->AsFloat(), 0.5);
}

TEST(Fields, DisplayAndEditFormats) {
    auto ds = MakeAllTypes();
    auto* i = static_cast<TIntegerField*>(ds->FieldByName("I"));
    auto* fl = static_cast<TFloatField*>(ds->FieldByName("FL"));
    auto* dt = static_cast<TDateTimeField*>(ds->FieldByName("DT"));
    auto* bo = static_cast<TBooleanField*>(ds->FieldByName("BO"));
    i->DisplayFormat = "#,##0";
    // DisplayFormat shapes DisplayText and EditFormat shapes Text, so the same number shows with
    // separators but is edited as plain digits.
    i->EditFormat = "0";
    // The three sections serve positive, negative and zero values. 0.001 rounds to 0.00 in the
    // first section and is then shown by the zero section.
    fl->DisplayFormat = "0.00;(0.00);'zéro'";
    dt->DisplayFormat = "dddd d mmmm yyyy 'à' hh:nn";
    // The text for true comes first, then the one for false.
    bo->SetDisplayValues("Oui;Non");
    ds->Append();
    i->SetAsInteger(1234567);
    dt->SetAsDateTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 0, 0));
    EXPECT_EQ(i->DisplayText(), "1" + Nbsp + "234" + Nbsp + "567");
    EXPECT_EQ(i->Text(), "1234567");
    EXPECT_EQ(dt->DisplayText(), "jeudi 29 février 2024 à 13:45");
    // DT has no edit format, so Text uses the default date and time format whatever DisplayFormat
    // says.
    EXPECT_EQ(dt->Text(), "29/02/2024 13:45:00");
    struct {
        double Value;
        const char* Text;
    } floats[] = {{3.14159, "3,14"}, {-2, "(2,00)"}, {0, "zéro"}, {0.001, "zéro"}};
    for (const auto& c : floats) {
        fl->SetAsFloat(c.Value);
        EXPECT_EQ(fl->DisplayText(), c.Text);
    }
    // The first letter is enough and case does not matter: "n" matches "Non" and "OUI" matches
    // "Oui".
    bo->SetText("n");
    EXPECT_FALSE(bo->AsBoolean());
    EXPECT_EQ(bo->DisplayText(), "Non");
    bo->SetText("OUI");
    EXPECT_TRUE(bo->AsBoolean());
}

TEST(Fields, TextAndValidationEvents) {
    auto ds = MakeAllTypes();
    TField* s = ds->FieldByName("S");
    std::vector<std::string> seen;
    // The brackets reveal which read asked for the text: square ones for DisplayText, angle ones
    // for Text.
    s->OnGetText = [](TField* f, std::string& text, bool display) {
        text = (display ? "[" : "<") + f->AsString() + (display ? "]" : ">");
    };
    // This handler takes over storing the typed text. It writes through SetAsString, so validation
    // and change events still follow, and they see the upper-case value.
    s->OnSetText = [](TField* f, const std::string& text) { f->SetAsString(AnsiUpperCase(text)); };
    s->OnValidate = [&](TField* f) {
        // The value is logged before the throw, so the refused one appears in the list as well.
        seen.push_back("validate " + f->AsString());
        if (f->AsString() == "NON") throw EDatabaseError("refused");
    };
    s->OnChange = [&](TField* f) { seen.push_back("change " + f->AsString()); };
    ds->Append();
    s->SetText("oui");
    EXPECT_EQ(s->DisplayText(), "[OUI]");
    EXPECT_EQ(s->Text(), "<OUI>");
    // "non" becomes "NON", OnValidate throws, and the field returns to "OUI" without a change
    // event.
    EXPECT_THROW(s->SetText("non"), EDatabaseError);
    EXPECT_EQ(s->AsString(), "OUI");
    EXPECT_EQ(seen, (std::vector<std::string>{"validate OUI", "change OUI", "validate NON"}))
        << "OnValidate must see the new value, OnChange only a stored one";
}

TEST(Fields, OldNewAndCurrentValues) {
    auto ds = MakePeople();
    TField* name = ds->FieldByName("Name");
    ds->Edit();
    name->SetAsString("Anaïs");
    EXPECT_EQ(name->OldValue().AsString(), "Ana");
    EXPECT_EQ(name->NewValue().AsString(), "Anaïs");
    // CurValue is the stored value, so it stays "Ana" during the edit and follows only after Post.
    EXPECT_EQ(name->CurValue().AsString(), "Ana");
    EXPECT_EQ(name->AsString(), "Anaïs");
    ds->Post();
    EXPECT_EQ(name->CurValue().AsString(), "Anaïs");
    ds->Append();
    // An appended record has no stored state before it, so there is no old value to return.
    EXPECT_TRUE(name->OldValue().IsNull());
    ds->Cancel();
}

// The cities' regions, and the people's fields with a lookup of the
// region of each person's city (the people closed).
void FillCities(TMemoryDataSet& cities) {
    cities.Structure = {{"Code", ftString, 10}, {"Region", ftString, 20}};
    cities.Open();
    cities.AppendRecordValues({"Lyon", "Rhône"});
    // Nice gets no row. The person with Id 4 lives there, so that lookup finds nothing and the
    // expected lists have an empty fourth entry.
    cities.AppendRecordValues({"Paris", "Île-de-France"});
}
// The returned field is created with people as its owner, so callers keep the raw pointer but must
// not delete it. The people dataset is left closed and each test opens it.
TStringField* AddRegionLookup(TDataSet& people, TDataSet& cities) {
    people.Close();
    people.FieldDefs()->Update();
    // The dataset's own fields are created explicitly from its definitions, so that they stand
    // beside the added Region field when it opens.
    for (int i = 0; i < people.FieldDefs()->Count(); ++i) people.FieldDefs()->Items(i)->CreateField(&people);
    auto* region = new TStringField(&people);
    region->SetFieldName("Region");
    region->SetFieldKind(fkLookup);
    region->KeyFields = "City";
    region->SetLookupDataSet(&cities);
    region->LookupKeyFields = "Code";
    region->LookupResultField = "Region";
    // The field joins the dataset last, once its name, kind, keys and lookup dataset are all set.
    region->SetDataSet(&people);
    return region;
}

TEST(Fields, LookupFieldsFollowTheirKey) {
    // The cities are held by pointer so that the test can free them while the field still refers
    // to them.
    auto cities = std::make_unique<TMemoryDataSet>();
    FillCities(*cities);
    auto ds = MakePeople();
    TStringField* region = AddRegionLookup(*ds, *cities);
    EXPECT_THROW(region->SetLookupDataSet(ds.get()), EDatabaseError) << "a dataset cannot look itself up";
    ds->Open();
    std::vector<std::string> regions;
    // Only the people are walked; each DisplayText must follow the city of the current person.
    for (ds->First(); !ds->Eof(); ds->Next()) regions.push_back(region->DisplayText());
    EXPECT_EQ(regions, (std::vector<std::string>{"Rhône", "Île-de-France", "Rhône", "", "Île-de-France", "Rhône"}));
    ds->First();
    ds->Edit();
    // The new key is not posted, so the lookup must react to the edit itself and not wait for
    // Post.
    ds->FieldByName("City")->SetAsString("Paris");
    EXPECT_EQ(region->AsString(), "Île-de-France") << "the lookup must follow an edited key";
    ds->Cancel();
    // Freeing the lookup dataset must clear the field's pointer to it, or the next use would reach
    // freed memory.
    cities.reset();
    EXPECT_EQ(region->LookupDataSet(), nullptr);
}

// A lookup dataset that counts the lookups asked of it.
class TCountingLookups : public TMemoryDataSet {
public:
    Variant Lookup(const std::string& keyFields, const Variant& keyValues, const std::string& resultFields) override {
        // Counting happens in the override, before the normal search, so a lookup that finds
        // nothing counts too. Results taken from the field's cache never get here.
        ++Asked;
        return TMemoryDataSet::Lookup(keyFields, keyValues, resultFields);
    }
    int Asked = 0;
};

// With the cache, each key found is looked up once; a key found nowhere is
// asked again; refreshing the list, or switching the cache, forgets.
TEST(Fields, ACachedLookupAsksEachKeyOnce) {
    // Declared before ds, the cities are destroyed after it and so outlive the field that points
    // to them.
    TCountingLookups cities;
    FillCities(cities);
    auto ds = MakePeople();
    TStringField* region = AddRegionLookup(*ds, cities);
    region->SetLookupCache(true);
    ds->Open();
    const auto walk = [&] {
        std::vector<std::string> regions;
        for (ds->First(); !ds->Eof(); ds->Next()) regions.push_back(region->DisplayText());
        return regions;
    };
    const std::vector<std::string> expected = {"Rhône", "Île-de-France", "Rhône", "", "Île-de-France", "Rhône"};
    // Opening the people may already have looked something up, so counting starts afresh here.
    cities.Asked = 0;
    EXPECT_EQ(walk(), expected);
    const int firstWalk = cities.Asked;
    // Six people share three cities, so at most three questions are needed. The check is an upper
    // bound because keys found during opening may already be kept.
    EXPECT_LE(firstWalk, 3) << "Lyon, Paris and the city found nowhere";
    EXPECT_EQ(walk(), expected);
    // Lyon and Paris now come from the cache. Nice was found nowhere, was not kept, and may be
    // asked once more.
    EXPECT_LE(cities.Asked - firstWalk, 1) << "only the city found nowhere is asked again";
    // A changed list shows once the kept results are forgotten.
    cities.First();
    cities.Edit();
    cities.FieldByName("Region")->SetAsString("Grand Lyon");
    cities.Post();
    // The cache does not have to notice the edited city by itself; this call makes it forget, so
    // the next walk reads the new text.
    region->RefreshLookupList();
    // The first person lives in Lyon, so the first entry shows the changed region.
    EXPECT_EQ(walk().front(), "Grand Lyon");
    ds->Close();
}

// A walk of the lookup dataset keeps each record for its key: the walk of
// the people then asks only for the city found nowhere. A second record of
// a key kept before does not replace the first, as a lookup finds the
// first; without the cache nothing is kept.
TEST(Fields, AWalkOfTheLookupDatasetKeepsItsRecordsForTheLookups) {
    TCountingLookups cities;
    FillCities(cities);
    // A second record for Lyon with another region, so a cache that let later records win would
    // show "Auvergne" in place of "Rhône".
    cities.AppendRecordValues({"Lyon", "Auvergne"});
    auto ds = MakePeople();
    TStringField* region = AddRegionLookup(*ds, cities);
    ds->Open();
    const auto walk = [&] {
        std::vector<std::string> regions;
        for (ds->First(); !ds->Eof(); ds->Next()) regions.push_back(region->DisplayText());
        return regions;
    };
    const auto keepAll = [&] {
        // KeepLookupRecord takes the record on which the lookup dataset stands, so the loop moves
        // the cities and not the people.
        for (cities.First(); !cities.Eof(); cities.Next()) region->KeepLookupRecord();
    };
    const std::vector<std::string> expected = {"Rhône", "Île-de-France", "Rhône", "", "Île-de-France", "Rhône"};
    keepAll();
    cities.Asked = 0;
    EXPECT_EQ(walk(), expected);
    // With the cache off, the first keepAll has no effect and each of the six people costs at
    // least one lookup.
    EXPECT_GE(cities.Asked, 6) << "nothing kept without the cache";
    region->SetLookupCache(true);
    // The walk is repeated because switching the cache on starts it empty. It keeps Lyon as
    // "Rhône" and Paris, and ignores the second Lyon.
    keepAll();
    cities.Asked = 0;
    EXPECT_EQ(walk(), expected) << "the first Lyon, as a lookup finds it";
    EXPECT_LE(cities.Asked, 1) << "only the city found nowhere is asked";
    ds->Close();
}

// A record whose key is empty refers to nothing: its lookup is blank
// without asking the lookup dataset, however often the record changes;
// once the key is given it is looked up.
TEST(Fields, ALookupWithAnEmptyKeyAsksNothing) {
    TCountingLookups cities;
    FillCities(cities);
    auto ds = MakePeople();
    TStringField* region = AddRegionLookup(*ds, cities);
    ds->Open();
    cities.Asked = 0;
    ds->Append();
    // Each assignment changes the record and could trigger a new lookup, as typing in an edit
    // control would.
    for (const char* typed : {"L", "Lu", "Luc"}) ds->FieldByName("Name")->SetAsString(typed);
    EXPECT_TRUE(region->IsNull());
    EXPECT_EQ(cities.Asked, 0) << "a new record without a city asks nothing";
    ds->FieldByName("City")->SetAsString("Lyon");
    EXPECT_EQ(region->AsString(), "Rhône");
    // This is a lower bound, since the field may ask more than once for the same key without the
    // cache.
    EXPECT_GE(cities.Asked, 1);
    ds->FieldByName("City")->Clear();
    EXPECT_TRUE(region->IsNull()) << "a key emptied again leaves no region behind";
    ds->Cancel();
    ds->Close();
}

TEST(Fields, FreeingAFieldClosesItsDataset) {
    auto ds = MakePeople();
    // The test deletes the field directly, though the dataset made it, so the field must detach
    // itself and close the dataset that was using it.
    delete ds->FieldByName("City");
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(ds->FieldCount(), 0) << "the other default fields go with the closing";
    // Opening again recreates all four default fields, and the records have survived the closing.
    ds->Open();
    EXPECT_EQ(ds->FieldCount(), 4);
    EXPECT_EQ(ds->FieldByName("City")->AsString(), "Lyon");
}

TEST(Fields, BlobStreamsReadWriteAndDiscard) {
    auto ds = MakeAllTypes();
    auto* memo = static_cast<TMemoField*>(ds->FieldByName("M"));
    ds->Append();
    memo->SetAsString("first");
    ds->Post();
    ds->Edit();
    {
        // The inner block ends the stream's life before the memo is read, so the written content
        // has reached the field by then.
        std::unique_ptr<TStream> s = ds->CreateBlobStream(memo, bmWrite);
        char buffer[8];
        EXPECT_EQ(s->Read(buffer, sizeof buffer), 0) << "a write stream starts empty";
        s->WriteBuffer("second", 6);
    }
    EXPECT_TRUE(memo->Modified());
    EXPECT_EQ(memo->AsString(), "second") << "a later stream of the same edit sees the write";
    // Cancelling must bring back the blob content along with the record, including what was
    // written through a stream.
    ds->Cancel();
    EXPECT_EQ(memo->AsString(), "first");
    EXPECT_FALSE(memo->Modified());

    ds->Edit();
    TStringList lines;
    lines.Add("a");
    lines.Add("b");
    // Assigning a string list joins its lines and ends each one with CR LF, so "a" and "b" give
    // six bytes.
    memo->Assign(&lines);
    ds->Post();
    EXPECT_EQ(memo->AsString(), "a\r\nb\r\n");
    TMemoryStream out;
    memo->SaveToStream(&out);
    EXPECT_EQ(out.Size(), 6);
    // The buffer starts too short and filled with 0xFF, so the call must both enlarge it to six
    // bytes and overwrite what it held.
    std::vector<std::uint8_t> data(2, 0xFF);
    EXPECT_EQ(ds->GetBlobFieldData(memo->FieldNo(), data), 6);
    EXPECT_EQ(std::string(data.begin(), data.end()), "a\r\nb\r\n");

    ds->Edit();
    // Clearing makes the memo null, not an empty text, and the null must survive the post.
    memo->Clear();
    EXPECT_TRUE(memo->IsNull());
    ds->Post();
    EXPECT_TRUE(memo->IsNull());
    // The post has returned the dataset to browse state, where opening a write stream is refused.
    EXPECT_THROW(ds->CreateBlobStream(memo, bmWrite), EDatabaseError) << "writing needs edit state";
}

}  // namespace
}  // namespace vesora::testing
