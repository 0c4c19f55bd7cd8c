// The high-score table in the page's local storage, on a storage kept in memory: what each kind
// of stored value gives, two tabs adding at once, and a storage that refuses.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/web/PageScores.h"
#include "frontend/HighScoreText.h"

namespace zorb {
namespace {

struct MemoryStorage : TextStorage {
  std::map<std::string, std::string> values;
  bool usable = true;
  bool full = false;
  bool Get(const std::string& key, std::string& text, bool& found) override {
    if (!usable) return false;
    auto it = values.find(key);
    found = it != values.end();
    if (found) text = it->second;
    return true;
  }
  bool Set(const std::string& key, const std::string& text) override {
    if (!usable || full) return false;
    values[key] = text;
    return true;
  }
  void Remove(const std::string& key) override { values.erase(key); }
};

struct PageScoresTest : ::testing::Test {
  MemoryStorage storage;
  std::vector<std::string> said;
  PageScores Store() {
    return PageScores(storage, [this](const std::string& line) { said.push_back(line); });
  }
};

HighScoreEntry Entry(const char* initials, const char* score) { return {initials, score}; }

// Tables compared as the text they are stored as.
std::string Text(const HighScoreTable& t) { return HighScoreText(t); }

TEST_F(PageScoresTest, AnEntryIsStoredAsTheFileTextAndReadBackByTheNextPage) {
  PageScores first = Store();
  EXPECT_EQ(Text(first.Load()), Text(StartingHighScores()));
  HighScoreTable added = first.Add(Entry("ABC", " 0001200"));
  EXPECT_EQ(added[1].Initials, "ABC");
  EXPECT_EQ(storage.values[PageScores::kKey], HighScoreText(added));

  PageScores reloaded = Store();
  EXPECT_EQ(Text(reloaded.Load()), Text(added));
  EXPECT_TRUE(said.empty());
}

TEST_F(PageScoresTest, TwoTabsAddingAtOnceKeepBothEntries) {
  PageScores one = Store(), two = Store();
  one.Load();
  two.Load();
  one.Add(Entry("ONE", " 0000500"));
  HighScoreTable both = two.Add(Entry("TWO", " 0000900"));
  EXPECT_EQ(both[1].Initials, "TWO");
  EXPECT_EQ(both[2].Initials, "ONE");
  EXPECT_EQ(storage.values[PageScores::kKey], Text(both));
}

// Junk, a table cut short and a table from elsewhere: one line each, the value kept aside as it
// was, and the starting table; the next entry is stored as a table again.
TEST_F(PageScoresTest, AValueThatIsNoTableIsKeptAsideAndPlayStartsFresh) {
  for (const std::string& junk :
       {std::string("{\"scores\": [1, 2]}"), HighScoreText(StartingHighScores()).substr(0, 40),
        std::string("\xff\xfe garbage")}) {
    storage.values = {{PageScores::kKey, junk}};
    said.clear();
    PageScores store = Store();
    EXPECT_EQ(Text(store.Load()), Text(StartingHighScores()));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(PageScores::kAsideKey), std::string::npos) << said[0];
    EXPECT_EQ(storage.values[PageScores::kAsideKey], junk);
    EXPECT_EQ(storage.values.count(PageScores::kKey), 0u);

    HighScoreTable t = store.Add(Entry("NEW", " 0000100"));
    EXPECT_EQ(storage.values[PageScores::kKey], Text(t));
    EXPECT_EQ(storage.values[PageScores::kAsideKey], junk);
    EXPECT_EQ(said.size(), 1u);
  }
}

// Another tab stores junk after this page loaded: the entry joins the table this page knew.
TEST_F(PageScoresTest, JunkStoredMeanwhileIsKeptAsideAndTheKnownTableGoesOn) {
  PageScores store = Store();
  store.Load();
  store.Add(Entry("AAA", " 0000300"));
  storage.values[PageScores::kKey] = "junk";
  HighScoreTable t = store.Add(Entry("BBB", " 0000200"));
  EXPECT_EQ(t[1].Initials, "AAA");
  EXPECT_EQ(t[2].Initials, "BBB");
  EXPECT_EQ(storage.values[PageScores::kAsideKey], "junk");
  EXPECT_EQ(said.size(), 1u);
}

// A table of a later version is left as it is; so is everything when the storage refuses.
TEST_F(PageScoresTest, AnUnknownVersionOrARefusingStorageKeepsTheTableInMemory) {
  std::string later = HighScoreText(StartingHighScores());
  later.replace(later.find(" 1\n"), 3, " 9\n");
  storage.values = {{PageScores::kKey, later}};
  {
    PageScores store = Store();
    EXPECT_EQ(Text(store.Load()), Text(StartingHighScores()));
    HighScoreTable t = store.Add(Entry("XYZ", " 0000700"));
    EXPECT_EQ(t[1].Initials, "XYZ");
    EXPECT_EQ(storage.values[PageScores::kKey], later);
    EXPECT_EQ(said.size(), 1u);
  }
  said.clear();
  storage.values.clear();
  storage.usable = false;
  {
    PageScores store = Store();
    store.Load();
    EXPECT_EQ(store.Add(Entry("XYZ", " 0000700"))[1].Initials, "XYZ");
    EXPECT_EQ(said.size(), 1u);
  }
  said.clear();
  storage.usable = true;
  storage.full = true;
  {
    PageScores store = Store();
    store.Load();
    store.Add(Entry("AAA", " 0000700"));
    HighScoreTable t = store.Add(Entry("BBB", " 0000800"));
    EXPECT_EQ(t[1].Initials, "BBB");
    EXPECT_EQ(t[2].Initials, "AAA");
    EXPECT_EQ(said.size(), 1u) << "a full storage is told once";
  }
}

}  // namespace
}  // namespace zorb
