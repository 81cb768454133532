// Field and index definitions and the descriptor routines they rest on:
// unpacking an engine field descriptor for every type and subtype, the
// field-size rule, default sizes, adding definitions that fail, index look-up
// by field list, and copying to and from the platform's definitions.
#include "engine/components/field_index_defs.h"

#include "component_fixture.h"
#include "engine/core/data_file.h"
#include "platform/db/field_defs.h"

namespace vesora {
namespace {

using testing::ErrorOf;

// Builds on an empty descriptor and fixes the number 3 and the name "Champ", which the unpacking
// tests expect back. Size and scale default to 0, so the BLOB checks can pass a type and subtype
// alone.
TFieldDesc Descriptor(uint8_t type, uint8_t subType, uint16_t size = 0, uint8_t scale = 0) {
    TFieldDesc desc = EmptyFieldDesc();
    desc.FieldNo = 3;
    desc.SetName("Champ");
    desc.DataType = type;
    desc.SubType = subType;
    desc.Size = size;
    desc.Scale = scale;
    return desc;
}

TEST(UnpackFieldDescriptor, EveryTypeAndSubtype) {
    // The subtype refines the type: type 1 alone gives ftString, with 31 ftFixedChar, with 50
    // ftGuid. For BCD the unpacked size is the scale and not the stored size, so size 34 with
    // scale 2 gives 2. Types with no counterpart, such as 14 or 255, give ftUnknown. Several types
    // share a result (6 and 13 are both ftInteger), so the mapping cannot be turned round from the
    // result alone.
    const struct {
        uint8_t Type, SubType;
        uint16_t Size;
        uint8_t Scale;
        TFieldType Expected;
        int32_t ExpectedSize;
    } cases[] = {
        {0, 0, 0, 0, ftUnknown, 0},           {1, 0, 40, 0, ftString, 40},
        {1, 31, 10, 0, ftFixedChar, 10},      {1, 32, 20, 0, ftWideString, 20},
        {1, 50, 38, 0, ftGuid, 38},           {2, 0, 0, 0, ftDate, 0},
        {3, 0, 0, 0, ftBlob, 0},              {4, 0, 0, 0, ftBoolean, 0},
        {5, 0, 0, 0, ftSmallint, 0},          {6, 0, 0, 0, ftInteger, 0},
        {6, 29, 0, 0, ftAutoInc, 0},          {7, 0, 0, 0, ftFloat, 0},
        {7, 21, 0, 0, ftCurrency, 0},         {8, 0, 34, 2, ftBCD, 2},
        {9, 0, 16, 0, ftBytes, 16},           {9, 31, 16, 0, ftFixedChar, 16},
        {10, 0, 0, 0, ftTime, 0},             {11, 0, 0, 0, ftDateTime, 0},
        {12, 0, 0, 0, ftWord, 0},             {13, 0, 0, 0, ftInteger, 0},
        {14, 0, 0, 0, ftUnknown, 0},          {15, 0, 8, 0, ftVarBytes, 8},
        {15, 50, 8, 0, ftGuid, 8},            {16, 0, 0, 0, ftUnknown, 0},
        {17, 0, 0, 0, ftUnknown, 0},          {18, 0, 0, 0, ftLargeint, 0},
        {19, 0, 0, 0, ftLargeint, 0},         {20, 0, 0, 0, ftADT, 0},
        {21, 0, 0, 0, ftArray, 0},            {22, 0, 0, 0, ftReference, 0},
        {23, 0, 0, 0, ftDataSet, 0},          {24, 0, 0, 0, ftUnknown, 0},
        {255, 0, 0, 0, ftUnknown, 0},
    };
    for (const auto& c : cases) {
        const TUnpackedFieldDesc values = vdbtb::UnpackFieldDescriptor(Descriptor(c.Type, c.SubType, c.Size, c.Scale));
        // The casts to int make the message show numbers; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(values.DataType, c.Expected) << int(c.Type) << "/" << int(c.SubType);
        EXPECT_EQ(values.Size, c.ExpectedSize) << int(c.Type) << "/" << int(c.SubType);
    }
    // BLOB subtypes 22 to 36 through their own map; any other keeps ftBlob.
    const TFieldType blobs[] = {ftMemo, ftBlob, ftMemo, ftBlob, ftGraphic, ftBlob, ftBlob, ftBlob,
                                ftBlob, ftBlob, ftBlob, ftMemo, ftBlob, ftBlob, ftBlob};
    // The array starts at subtype 22, so subtype 26 reads blobs[4], ftGraphic, and 36 reads the
    // last entry, blobs[14].
    for (uint8_t sub = 22; sub <= 36; ++sub)
        EXPECT_EQ(vdbtb::UnpackFieldDescriptor(Descriptor(3, sub)).DataType, blobs[sub - 22]) << int(sub);
    // 21 and 37 lie just outside the map on either side. Subtype 21 also means currency on type 7,
    // so a subtype has to be read together with its type.
    EXPECT_EQ(vdbtb::UnpackFieldDescriptor(Descriptor(3, 21)).DataType, ftBlob);
    EXPECT_EQ(vdbtb::UnpackFieldDescriptor(Descriptor(3, 37)).DataType, ftBlob);
}

TEST(UnpackFieldDescriptor, TextsFlagsAndHiddenFields) {
    TFieldDesc desc = Descriptor(1, 0, 30);
    desc.Required = 1;
    desc.CharCase = 2;
    desc.Compression = 6;
    // The quotes are part of the stored text and must come out unchanged.
    desc.SetDefault("'Paris'");
    desc.SetMinimum("'A'");
    desc.SetMaximum("'Z'");
    desc.SetDescription("Ville");
    const TUnpackedFieldDesc values = vdbtb::UnpackFieldDescriptor(desc);
    EXPECT_EQ(values.FieldNo, 3);
    EXPECT_EQ(values.Name, "Champ");
    EXPECT_TRUE(values.Required);
    EXPECT_EQ(values.CharCase, fcUpperCase);
    EXPECT_EQ(values.Compression, 6);
    EXPECT_EQ(values.DefaultValue, "'Paris'");
    EXPECT_EQ(values.MinValue, "'A'");
    EXPECT_EQ(values.MaxValue, "'Z'");
    EXPECT_EQ(values.Description, "Ville");
    EXPECT_FALSE(vdbtb::IsHiddenField(desc));
    // The hidden flag is set through its byte offset in the descriptor, so this line depends on
    // the record's exact layout.
    reinterpret_cast<uint8_t*>(&desc)[FieldDescHiddenOffset] = 1;
    EXPECT_TRUE(vdbtb::IsHiddenField(desc));
}

// Text and byte types take 1 to 512 and BCD takes 0 to 32, both ends included. A type without a
// size of its own, such as ftInteger or ftMemo, takes only 0.
TEST(CheckFieldSize, Bounds) {
    const struct {
        TFieldType Type;
        uint16_t Size;
        bool Valid;
    } cases[] = {
        {ftString, 512, true},   {ftString, 513, false}, {ftString, 0, false},   {ftFixedChar, 1, true},
        {ftGuid, 38, true},      {ftWideString, 600, false}, {ftBytes, 512, true}, {ftVarBytes, 513, false},
        {ftBCD, 0, true},        {ftBCD, 32, true},       {ftBCD, 33, false},     {ftInteger, 0, true},
        {ftInteger, 4, false},   {ftMemo, 1, false},
    };
    // ErrorOf gives an empty text when nothing is thrown, which is what a valid row expects.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { vdbtb::CheckFieldSize(c.Type, c.Size); }), c.Valid ? "" : "Taille de champ incorrecte")
            << FieldTypeName(c.Type) << " " << c.Size;
}

TEST(FieldDefs, DataTypeSetsTheDefaultSize) {
    TVdbFieldDefs defs(nullptr);
    // One definition serves all the rows, so each change of type must replace the size left by the
    // row before: ftMemo has to bring the 38 of ftGuid down to 0.
    TVdbFieldDef* def = defs.Add("Champ", ftInteger);
    const struct {
        TFieldType Type;
        int32_t Size;
    } cases[] = {{ftString, 20}, {ftFixedChar, 20}, {ftWideString, 20}, {ftBytes, 16}, {ftVarBytes, 16},
                 {ftBCD, 4},     {ftArray, 10},     {ftGuid, 38},       {ftMemo, 0},   {ftDateTime, 0}};
    for (const auto& c : cases) {
        def->SetDataType(c.Type);
        EXPECT_EQ(def->Size(), c.Size) << FieldTypeName(c.Type);
    }
    def->SetDataType(ftGuid);
    // CheckFieldSize itself refuses 0 for a type such as ftString; it is the setter that leaves
    // the check out for 0.
    EXPECT_NO_THROW(def->SetSize(0)) << "a size of 0 is never checked";
    EXPECT_EQ(ErrorOf([&] { def->SetSize(70000); }), "Taille de champ incorrecte") << "not cut to 16 bits";
    // The size is stored before the check throws, so a caller that catches the error still finds
    // the new value. Cut to 16 bits it would read 4464.
    EXPECT_EQ(def->Size(), 70000) << "the size stays stored";
}

// An add can fail on a missing name, a wrong size or a name already in use. Whichever it is, the
// half-made item must be gone again, so the count stays at the one good definition.
TEST(FieldDefs, AFailedAddLeavesNoItem) {
    TVdbFieldDefs defs(nullptr);
    defs.Add("Nom", ftString, 40, true, "'x'", "", "", "Le nom", fcUpperCase, 0);
    EXPECT_EQ(ErrorOf([&] { defs.Add("", ftString, 10); }), "Nom de champ manquant");
    EXPECT_EQ(ErrorOf([&] { defs.Add("Ville", ftString, 600); }), "Taille de champ incorrecte");
    EXPECT_FALSE(ErrorOf([&] { defs.Add("NOM", ftInteger); }).empty()) << "names are unique without case";
    ASSERT_EQ(defs.Count(), 1);
    const TVdbFieldDef& nom = *defs.Find("nom");
    // Add leaves the field number at 0; AddFieldDef, used below, is the way to give one.
    EXPECT_EQ(nom.FieldNo(), 0);
    EXPECT_EQ(nom.Size(), 40);
    EXPECT_TRUE(nom.Required());
    EXPECT_EQ(nom.DefaultValue(), "'x'");
    EXPECT_EQ(nom.Description(), "Le nom");
    EXPECT_EQ(nom.CharCase(), fcUpperCase);
    EXPECT_EQ(defs.AddFieldDef(7, "Age", ftInteger)->FieldNo(), 7);
    // Find raises an error for an unknown name and does not return null, so its result can be
    // dereferenced directly, as above.
    EXPECT_EQ(ErrorOf([&] { defs.Find("Prenom"); }), "Champ « Prenom » introuvable");
}

TEST(FieldDefs, CopiesToAndFromThePlatformsDefinitions) {
    TVdbFieldDefs defs(nullptr);
    TVdbFieldDef* def = defs.AddFieldDef(2, "Nom", ftString, 30, true, "'x'", "", "", "Le nom");
    TFieldDefs platform(nullptr);
    TFieldDef* copy = platform.AddFieldDef();
    copy->Assign(def);
    EXPECT_EQ(copy->Name(), "Nom");
    EXPECT_EQ(copy->FieldNo(), 2);
    EXPECT_EQ(copy->DataType(), ftString);
    EXPECT_EQ(copy->Size(), 30);
    EXPECT_TRUE(copy->Required());

    TVdbFieldDefs back(nullptr);
    // Starts with another name, type and size, so the values checked after Assign can only come
    // from the copied definition.
    TVdbFieldDef* again = back.AddFieldDef(0, "Autre", ftInteger);
    again->Assign(copy);
    EXPECT_EQ(again->Name(), "Nom");
    EXPECT_EQ(again->Size(), 30);
    EXPECT_EQ(again->DefaultValue(), "") << "the platform's definition carries no default";
    // Between two definitions of the engine's own kind the default and the description travel as
    // well, which they could not by way of the platform's.
    again->Assign(def);
    EXPECT_EQ(again->DefaultValue(), "'x'");
    EXPECT_EQ(again->Description(), "Le nom");
}

// A field list matches an index when it equals the start of the index's list, without regard to
// case, and ends there or at a ';'. "name" fits "Name;City", while "Nam" does not, because an 'e'
// follows.
TEST(IndexDefs, IndexForFields) {
    TVdbIndexDefs defs(nullptr);
    defs.Add("ParNomVille", "Name;City", {});
    defs.Add("ParNoms", "Names", {});
    defs.Add("ParCodeDesc", "Code", {ixDescending});
    defs.Add("ParCode", "Code;Name", {ixCaseInsensitive});
    EXPECT_EQ(defs.GetIndexForFields("name", false), defs.Find("ParNomVille"))
        << "a longer list that begins with the field";
    EXPECT_EQ(defs.GetIndexForFields("Names", false), defs.Find("ParNoms"));
    EXPECT_EQ(defs.GetIndexForFields("Nam", false), nullptr) << "the field must end at a ';'";
    // A set of its own, without "Name;City", so that only "Names" could answer a search for
    // "Name".
    TVdbIndexDefs names(nullptr);
    names.Add("ParNoms", "Names", {});
    EXPECT_EQ(names.GetIndexForFields("Name", false), nullptr) << "an index on Names is no index on Name";
    // ParCodeDesc has exactly this field list and comes first, but is passed over for being
    // descending. ParCode is taken although it is case-insensitive: with false that option does
    // not matter.
    EXPECT_EQ(defs.GetIndexForFields("Code", false), defs.Find("ParCode")) << "descending indexes are skipped";
    // With true, an index lacking ixCaseInsensitive is passed over, so ParNomVille no longer
    // answers for "Name".
    EXPECT_EQ(defs.GetIndexForFields("Name", true), nullptr) << "case-insensitive only when asked";
    EXPECT_EQ(defs.GetIndexForFields("code;name", true), defs.Find("ParCode"));
    // City is only the second field of "Name;City", and an index serves only the fields its list
    // begins with. This variant raises an error where GetIndexForFields returns null.
    EXPECT_EQ(ErrorOf([&] { defs.FindIndexForFields("City"); }), "Aucun index pour les champs « City »");
    EXPECT_EQ(ErrorOf([&] { defs.Add("parnoms", "X", {}); }), "Nom d'index « parnoms » en double");
    EXPECT_EQ(ErrorOf([&] { defs.Find("Aucun"); }), "Index « Aucun » introuvable");
}

TEST(IndexDefs, DescendingFieldsAndOptionsFollowEachOther) {
    TVdbIndexDefs defs(nullptr);
    // The options are passed empty and only Date is named as descending, one field of the two;
    // that alone sets ixDescending.
    TVdbIndexDef* def = defs.Add("ParDate", "Date;Nom", {}, "Date", icFull);
    EXPECT_TRUE(def->Options().Contains(ixDescending)) << "descending fields make the index descending";
    EXPECT_EQ(def->Compression(), icFull);
    TVdbIndexDef* other = defs.Add("ParVille", "Ville;Nom", {});
    // The rule also works the other way: the option is set while no descending fields are named,
    // so the whole field list is taken over.
    other->SetOptions({ixDescending});
    EXPECT_EQ(other->DescFields(), "Ville;Nom") << "a descending index without its fields takes the list";
    other->SetOptions({ixExpression});
    EXPECT_EQ(other->Fields(), "") << "an expression index shows no field list";
    // Giving a field list turns the expression index back into an ordinary one, so the option goes
    // without a call to SetOptions.
    other->SetFields("Ville");
    EXPECT_FALSE(other->Options().Contains(ixExpression));
    // A primary index may have an empty name; DisplayName then supplies a text to show in its
    // place.
    TVdbIndexDef* primary = defs.Add("", "Id", {ixPrimary});
    EXPECT_EQ(primary->DisplayName(), "<Primary>");

    // To and from the platform's definitions (which know no compression).
    TIndexDefs platform(nullptr);
    TIndexDef* copy = platform.AddIndexDef();
    copy->Assign(def);
    EXPECT_EQ(copy->Fields(), "Date;Nom");
    EXPECT_EQ(copy->DescFields(), "Date");
    TVdbIndexDefs others(nullptr);
    TVdbIndexDef* back = others.Add("Copie", "X", {});
    // Set beforehand so that the icNone found below can only come from Assign, which resets the
    // compression instead of keeping the old one.
    back->SetCompression(icFull);
    back->Assign(copy);
    EXPECT_EQ(back->Name(), "ParDate");
    EXPECT_EQ(back->Compression(), icNone);
}

}  // namespace
}  // namespace vesora
