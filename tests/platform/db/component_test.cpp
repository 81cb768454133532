// Components, collections, definitions and connections.
#include <gtest/gtest.h>

#include "platform/db/connection.h"
#include "platform/db/field_defs.h"
#include "tests/platform/db/test_tables.h"

namespace vesora::testing {
namespace {

// Drives components, collections, definitions and connections through small subclasses that write
// down what they are told, then compares those records with the exact order expected. The
// component log is shared by pointer among the components of a test, so it has to outlive them.
// The definition tests instead use tables of inputs and expected answers, and check that a refused
// name leaves nothing behind. The connection test puts event handlers, a client callback and the
// overridden connect steps into one log, which shows how they interleave.
struct TLog {
    std::vector<std::string> Lines;
};

class TLoggingComponent : public TComponent {
public:
    // The base constructor inserts the component into its owner before the body gives it a name,
    // so insertion notices carry an empty name.
    TLoggingComponent(TComponent* Owner, const std::string& AName, TLog* Log) : TComponent(Owner), Log(Log) {
        SetName(AName);
    }
    // Runs before the base destructor, so "free" is logged ahead of the removal notices and ahead
    // of the children being freed.
    ~TLoggingComponent() override { Log->Lines.push_back("free " + Name()); }

protected:
    // Notices about the component itself are left out of the log. The inherited method still has
    // to be called so that the base class does its own handling.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        if (AComponent != this)
            Log->Lines.push_back(Name() + (Operation == opInsert ? " +" : " -") + AComponent->Name());
        TComponent::Notification(AComponent, Operation);
    }

private:
    TLog* Log;
};

TEST(Components, OwnersFreeTheirComponentsLastFirst) {
    TLog log;
    auto* owner = new TLoggingComponent(nullptr, "Form", &log);
    new TLoggingComponent(owner, "A", &log);
    new TLoggingComponent(owner, "B", &log);
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->FindComponent("b")->Name(), "B");
    log.Lines.clear();
    delete owner;
    // Form comes first because its own destructor body runs before the base frees the children, B
    // then A.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"free Form", "free B", "free A"}));
}

TEST(Components, SiblingsHearInsertionsAndRemovals) {
    // Declared before the owner so that it is destroyed after it: the owner and the B it still
    // owns write to the log while they are freed.
    TLog log;
    TLoggingComponent owner(nullptr, "Form", &log);
    auto* a = new TLoggingComponent(&owner, "A", &log);
    log.Lines.clear();
    auto* b = new TLoggingComponent(&owner, "B", &log);
    delete a;
    // The first two lines come from creating B, still nameless at that point. Deleting A then logs
    // A itself, its owner and the remaining sibling, in that order.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"Form +", "A +", "free A", "Form -A", "B -A"}));
    EXPECT_EQ(b->ComponentIndex(), 0);
}

TEST(Components, FreeNotificationCrossesOwners) {
    TLog log;
    TLoggingComponent formA(nullptr, "FormA", &log);
    TLoggingComponent formB(nullptr, "FormB", &log);
    auto* watcher = new TLoggingComponent(&formA, "Watcher", &log);
    auto* watched = new TLoggingComponent(&formB, "Watched", &log);
    // The two components have different owners, so the watcher would not hear of this removal as a
    // sibling; the link has to be asked for.
    watched->FreeNotification(watcher);
    log.Lines.clear();
    delete watched;
    // Looks for the one line that matters and leaves its place among the other notices open.
    EXPECT_NE(std::find(log.Lines.begin(), log.Lines.end(), "Watcher -Watched"), log.Lines.end());
    // Both sides forgot the link: freeing the watcher now reaches nobody freed.
    log.Lines.clear();
    delete watcher;
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"free Watcher", "FormA -Watcher"}));
}

TEST(Components, NamesAreIdentifiersUniqueInTheirOwner) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("Table1");
    auto* b = new TComponent(&owner);
    // The first name starts with a digit, the second contains a space, and the third differs from
    // the name of a only by case.
    struct {
        const char* Name;
        const char* Message;
    } cases[] = {
        {"1Table", "« 1Table » n'est pas un nom de composant permis"},
        {"Table 2", "« Table 2 » n'est pas un nom de composant permis"},
        {"TABLE1", "Un composant nommé TABLE1 existe déjà"},
    };
    for (const auto& c : cases) {
        try {
            b->SetName(c.Name);
            ADD_FAILURE() << c.Name;
        } catch (const EComponentError& e) {
            EXPECT_EQ(e.Message, c.Message);
        }
        // A refused name leaves the old, empty one in place, so the next case starts from the same
        // state.
        EXPECT_EQ(b->Name(), "");
    }
    b->SetName("_Table2");
    a->SetName("table1");  // renaming to itself in another case is allowed
    TComponent other(nullptr);
    // Lives on the stack and so must be declared after its owner: destroyed first, it leaves the
    // owner before the owner frees what it still holds.
    TComponent c(&other);
    c.SetName("Table1");
    EXPECT_EQ(c.Name(), "Table1");
}

TEST(Components, ActiveIsAppliedWhenLoadingEnds) {
    auto ds = std::make_unique<TMemoryDataSet>();
    ds->Structure = {{"Id", ftInteger}};
    ds->BeginLoading();
    // While loading, the request is only remembered; EndLoading is what opens the dataset.
    ds->SetActive(true);
    EXPECT_FALSE(ds->Active());
    EXPECT_TRUE(ds->IsLoading());
    ds->EndLoading();
    EXPECT_FALSE(ds->IsLoading());
    EXPECT_TRUE(ds->Active());
}

// Collections

class TCountingCollection : public TCollection {
public:
    int Updates = 0;
    std::vector<int> Notifications;
    // Clearing here, while this class's overrides and its vector still exist, keeps late
    // notifications from reaching them after they are gone.
    ~TCountingCollection() override { Clear(); }

protected:
    void Update(TCollectionItem*) override { ++Updates; }
    void Notify(TCollectionItem*, TCollectionNotification Action) override {
        Notifications.push_back(static_cast<int>(Action));
    }
};

TEST(Collections, ChangesAreAnnouncedOncePerOutermostUpdate) {
    TCountingCollection items;
    items.Add();
    items.Add();
    EXPECT_EQ(items.Updates, 2);
    items.BeginUpdate();
    items.BeginUpdate();
    items.Add();
    items.Delete(0);
    items.EndUpdate();
    // The inner EndUpdate only lowers the nesting; the outer one announces the Add and the Delete
    // together, taking the count from 2 to 3.
    EXPECT_EQ(items.Updates, 2);
    items.EndUpdate();
    EXPECT_EQ(items.Updates, 3);
    EXPECT_EQ(items.Count(), 2);
    using N = TCollectionNotification;
    // Unlike updates, item notices are not merged: three additions give three entries, and the
    // single Delete gives two, deleting and then extracting.
    EXPECT_EQ(items.Notifications, (std::vector<int>{int(N::cnAdded), int(N::cnAdded), int(N::cnAdded),
                                                     int(N::cnDeleting), int(N::cnExtracting)}));
    // Moving an item changes its index but not its ID, so the lookup by ID still finds it at the
    // front.
    TCollectionItem* last = items.Items(1);
    last->SetIndex(0);
    EXPECT_EQ(items.Items(0), last);
    EXPECT_EQ(items.FindItemID(last->ID()), last);
    EXPECT_THROW(items.Items(2), EDatabaseError);
    // Freeing an item directly also takes it out of its collection.
    delete last;
    EXPECT_EQ(items.Count(), 1);
}

TEST(FieldDefinitions, AddCheckNamesAndDefaultSizes) {
    auto ds = MakePeople();
    TFieldDefs defs(ds.get());
    try {
        defs.Add("", ftString, 10);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "People: Nom de champ manquant");
    }
    EXPECT_EQ(defs.Count(), 0);
    TFieldDef* name = defs.Add("Name", ftString, 30, true);
    EXPECT_EQ(name->FieldNo(), 1);
    EXPECT_TRUE(name->Required());
    EXPECT_THROW(defs.Add("NAME", ftInteger), EDatabaseError);
    EXPECT_EQ(defs.Count(), 1) << "a refused definition stayed in the collection";
    struct {
        TFieldType Type;
        int Size;
    } sizes[] = {{ftString, 20}, {ftFixedChar, 20}, {ftWideString, 20}, {ftBytes, 16}, {ftVarBytes, 16},
                 {ftBCD, 4},     {ftArray, 10},     {ftGuid, 38},       {ftInteger, 0}, {ftMemo, 0}};
    // Setting the type replaces the size with that type's default. The definition starts at 30,
    // and even setting ftString again brings it to 20.
    for (const auto& s : sizes) {
        name->SetDataType(s.Type);
        EXPECT_EQ(name->Size(), s.Size) << FieldTypeName(s.Type);
    }
    try {
        defs.Find("Nope");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "People: Champ « Nope » introuvable");
    }
}

TEST(FieldDefinitions, UpdateReadsTheStructureOfAClosedDataset) {
    TMemoryDataSet ds;
    ds.Structure = {{"Id", ftInteger, 0, true}, {"Label", ftString, 12}};
    // Fills the definitions from the structure without opening the dataset.
    ds.FieldDefs()->Update();
    EXPECT_FALSE(ds.Active());
    ASSERT_EQ(ds.FieldDefs()->Count(), 2);
    EXPECT_EQ(ds.FieldDefs()->Items(1)->Name(), "Label");
    EXPECT_EQ(ds.FieldDefs()->Items(1)->Size(), 12);
    EXPECT_TRUE(ds.FieldDefs()->Updated());
}

TEST(IndexDefinitions, IndexForFieldsPrefersExactListsThenPrefixes) {
    // With no dataset behind the definitions, their error messages carry no name prefix.
    TIndexDefs defs(nullptr);
    defs.Add("ByNames", "Names", {});
    defs.Add("ByNameCityDesc", "Name;City", {ixDescending});
    defs.Add("ByNameCity", "Name;City", {});
    defs.Add("ByCityCase", "City", {ixCaseInsensitive});
    defs.Add("ByExpr", "Id", {ixExpression});
    struct {
        const char* Fields;
        bool CaseInsensitive;
        const char* Expected;
    } cases[] = {
        {"name", false, "ByNameCity"},      {"Name;City", false, "ByNameCity"}, {"Names", false, "ByNames"},
        {"City", true, "ByCityCase"},       {"Name", true, nullptr},             {"Id", false, nullptr},
        {"Nam", false, nullptr},
    };
    // For "name", ByNameCityDesc is passed over as descending although it was added first, and
    // ByNameCity matches through its first field. "Nam" matches nothing because prefixes count
    // whole field names. "Id" has just an expression index, which does not qualify.
    for (const auto& c : cases) {
        TIndexDef* def = defs.GetIndexForFields(c.Fields, c.CaseInsensitive);
        EXPECT_EQ(def ? def->Name() : std::string("none"), c.Expected ? c.Expected : "none") << c.Fields;
    }
    try {
        defs.FindIndexForFields("Nam");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Aucun index pour les champs « Nam »");
    }
    EXPECT_THROW(defs.Add("BYNAMES", "X", {}), EDatabaseError);
    EXPECT_THROW(defs.Find("Missing"), EDatabaseError);
}

// Connections

class TTestConnection : public TCustomConnection {
public:
    using TCustomConnection::TCustomConnection;
    std::vector<std::string>* Log = nullptr;
    bool Fail = false;

protected:
    bool GetConnected() override { return FConnected; }
    void DoConnect() override {
        // Thrown before anything is logged or set, so a failed attempt leaves the connection
        // closed.
        if (Fail) throw EDatabaseError("cannot connect");
        Log->push_back("connect");
        FConnected = true;
    }
    void DoDisconnect() override {
        Log->push_back("disconnect");
        FConnected = false;
    }

private:
    bool FConnected = false;
};

TEST(Connections, EventsClientsAndLoading) {
    std::vector<std::string> log;
    TTestConnection db(nullptr);
    db.Log = &log;
    db.BeforeConnect = [&](TObject*) { log.push_back("before connect"); };
    db.AfterConnect = [&](TObject*) { log.push_back("after connect"); };
    db.BeforeDisconnect = [&](TObject*) { log.push_back("before disconnect"); };
    db.AfterDisconnect = [&](TObject*) { log.push_back("after disconnect"); };
    auto people = MakePeople();
    TComponent watcher(nullptr);
    db.RegisterClient(people.get());
    db.RegisterClient(&watcher, [&](TObject*, bool connecting) { log.push_back(connecting ? "told up" : "told down"); });
    // Both clients are registered, but the plain component is not counted as a dataset.
    EXPECT_EQ(db.DataSetCount(), 1);
    EXPECT_EQ(db.GetDataSet(0), people.get());
    db.Open();
    // Opening a connection that is already open must add nothing to the log.
    db.Open();
    db.Close();
    // Clients hear of the connection once it is up, before AfterConnect, and of its end while it
    // is still up, before the actual disconnect.
    EXPECT_EQ(log, (std::vector<std::string>{"before connect", "connect", "told up", "after connect",
                                             "before disconnect", "told down", "disconnect", "after disconnect"}));
    db.UnRegisterClient(people.get());
    EXPECT_EQ(db.DataSetCount(), 0);

    db.Fail = true;
    EXPECT_THROW(db.Open(), EDatabaseError);
    EXPECT_FALSE(db.Connected());
    db.Fail = false;
    db.BeginLoading();
    // As with datasets, the request made while loading is kept and carried out by EndLoading.
    db.SetConnected(true);
    EXPECT_FALSE(db.Connected());
    db.EndLoading();
    EXPECT_TRUE(db.Connected());
}

}  // namespace
}  // namespace vesora::testing
