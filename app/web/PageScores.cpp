/*
 * Keeps the table in known_ and, while storage is usable, reads the stored one again before adding
 * an entry. Loading and adding share one step that acts on what it finds: a table replaces known_,
 * an unreadable value is put aside, and an unknown version or refused storage sets inMemory_. Once
 * that flag is set, adding neither reads nor writes storage.
 */
#include "app/web/PageScores.h"

#include "frontend/HighScoreText.h"

namespace zorb {

PageScores::Read PageScores::ReadTable(HighScoreTable& table, std::string& why) {
  std::string text;
  bool found = false;
  if (!storage_.Get(kKey, text, found)) return Read::kUnavailable;
  if (!found) return Read::kMissing;
  HighScoreParse parse = ParseHighScoreText(text);
  why = parse.why;
  table = parse.table;
  if (parse.result == HighScoreParse::kUnknownVersion) return Read::kUnknownVersion;
  if (parse.result != HighScoreParse::kOk) {
    bad_ = std::move(text);
    return Read::kBad;
  }
  return Read::kOk;
}

void PageScores::PutAside(const std::string& why) {
  // Copying comes before removing, so the value is never without a key. If the copy fails, kKey
  // stays untouched and inMemory_ keeps Add from writing over it.
  if (storage_.Set(kAsideKey, bad_)) {
    storage_.Remove(kKey);
    say_("The high scores this browser kept could not be read (" + why + "); they are kept " +
         "aside as " + kAsideKey + " and play starts from a fresh table.");
  } else {
    KeepInMemory("The high scores this browser kept could not be read (" + why +
                 ") nor kept aside; they are left as they are");
  }
  bad_.clear();
}

void PageScores::KeepInMemory(const std::string& why) {
  if (!inMemory_) say_(why + ", and the high scores last only while the page is open.");
  inMemory_ = true;
}

void PageScores::TakeStored(bool again) {
  HighScoreTable table;
  std::string why;
  switch (ReadTable(table, why)) {
    case Read::kOk:
      known_ = table;
      break;
    case Read::kMissing:
      break;
    case Read::kBad:
      PutAside(why);
      break;
    case Read::kUnknownVersion:
      KeepInMemory(std::string("The high scores this browser kept are ") + (again ? "now " : "") +
                   why + "; they are left as they are");
      break;
    case Read::kUnavailable:
      KeepInMemory(again ? "This browser no longer gives the page storage"
                         : "This browser gives the page no storage");
      break;
  }
}

HighScoreTable PageScores::Load() {
  // Set before reading, since a missing or unusable value leaves known_ as it is.
  known_ = StartingHighScores();
  TakeStored(false);
  return known_;
}

HighScoreTable PageScores::Add(const HighScoreEntry& entry) {
  // What the storage holds now is what the entry joins (another tab may have added to it);
  // when it holds nothing usable, the table this page last knew stands in.
  if (!inMemory_) TakeStored(true);
  InsertHighScore(known_, entry);
  // inMemory_ is tested again because TakeStored may just have set it. writeWarned_ silences only
  // the message: the next entry still tries to write.
  if (!inMemory_ && !storage_.Set(kKey, HighScoreText(known_)) && !writeWarned_) {
    writeWarned_ = true;
    say_(
        "The high scores could not be stored (the browser's storage is full or refused); "
        "they last only while the page is open.");
  }
  return known_;
}

}  // namespace zorb
