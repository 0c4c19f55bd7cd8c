// The high-score table kept in the page's local storage, in the same text as the file keeps
// (frontend/HighScoreText.h), under one key.
//
// Every change reads what the storage holds now, merges the new entry into it and writes the
// result, so two tabs playing at once each add their entry to what the other stored. A value
// that cannot be read as a table is kept aside under a second key and play goes on from the
// starting table; a table of an unknown version, or a browser that gives the page no storage,
// leaves the table in memory for as long as the page is open. Each problem is told in one line.
#pragma once

#include <functional>
#include <string>

#include "frontend/HighScoreStore.h"

namespace zorb {

// The page's storage: text values under text keys.
class TextStorage {
 public:
  virtual ~TextStorage() = default;
  // False when the storage cannot be used at all; otherwise found says whether key holds a
  // value, and text is that value.
  virtual bool Get(const std::string& key, std::string& text, bool& found) = 0;
  // False when the value could not be stored (the storage is full, or refused).
  virtual bool Set(const std::string& key, const std::string& text) = 0;
  virtual void Remove(const std::string& key) = 0;
};

class PageScores : public HighScoreStore {
 public:
  static constexpr const char* kKey = "zorbling.high-scores";
  static constexpr const char* kAsideKey = "zorbling.high-scores.bad";

  // say shows one line to the player.
  PageScores(TextStorage& storage, std::function<void(const std::string&)> say)
      : storage_(storage), say_(std::move(say)) {}

  HighScoreTable Load() override;
  HighScoreTable Add(const HighScoreEntry& entry) override;

 private:
  enum class Read { kOk, kMissing, kBad, kUnknownVersion, kUnavailable };
  Read ReadTable(HighScoreTable& table, std::string& why);
  // Keeps the value that cannot be read under kAsideKey and takes it from kKey.
  void PutAside(const std::string& why);
  // From now on the table stays in memory; says why once.
  void KeepInMemory(const std::string& why);
  // Takes what the storage holds as the known table, putting aside or keeping in memory as
  // its state asks; `again` words the messages for a storage that has changed since loading.
  void TakeStored(bool again);

  TextStorage& storage_;
  std::function<void(const std::string&)> say_;
  std::string bad_;            // the value read that is not a table
  HighScoreTable known_ = {};  // the table as this page last knew it
  bool inMemory_ = false;
  bool writeWarned_ = false;
};

}  // namespace zorb
