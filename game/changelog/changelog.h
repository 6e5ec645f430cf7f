#pragma once
// The release notes: one text per published build plus one for unreleased changes,
// compiled into the program from entries/ ("1.txt" to "8.txt" and "unreleased.txt").
//
// The notes are read once, at start, in ascending build order with the unreleased entry
// last; the release-notes window pages through them starting at the running build's note.
// A malformed file name is a fault of the build and stops the program.
//
// Each note: a title line ("Brackwold Build 1 — first numbered prototype.", "Brackwold
// Build N changes since Build N-1.", "Brackwold — Unreleased changes after Build 8."), the
// release date (or, unreleased, that the changes are not published), a blank line, then one
// to five sections: a heading ending in ":" and bullet lines beginning with "- ".

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace changelog {

// One release note.
struct Entry {
  std::int64_t Build = 0;  // 0: the unreleased entry
  std::string Text;        // the note, surrounding white space removed

  // "Unreleased" for build 0, else "Build N".
  std::string Label() const;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// A fresh copy of the notes, ordered.
std::vector<Entry> Entries();
// The index of the running build's note: its own, else the last earlier build's, else 0.
std::size_t CurrentIndex();

// ---- The rules behind them (tests use them with their own files) ----

// The notes of a folder's files (name -> bytes, in name order), ordered; an invalid name
// fails with "invalid changelog filename: NAME".
base::Result<std::vector<Entry>> load(const std::map<std::string, std::string, std::less<>>& files);
// The index of a build's note in an ordered list.
std::size_t currentIndex(const std::vector<Entry>& entries, std::int64_t build);

// The compiled-in files of entries/ (generated at build time).
std::map<std::string, std::string, std::less<>> compiledEntries();

}  // namespace changelog
