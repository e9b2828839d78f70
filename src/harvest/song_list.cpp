/*
 * Keeps the harvested rows, and each row's last download outcome, behind one mutex. Writes go
 * through ApplyLocked with mutex_ and the caller's job token. Reads take the lock themselves and
 * hand back copies, so no caller keeps a reference into the list once the lock is released. Every
 * row index from a caller is range-checked: an out-of-range row reads as nothing and is never
 * written.
 */
#include "harvest/song_list.h"

namespace quorrin {
namespace {

// The cell of `row` in `column`; null for a column that does not exist.
template <class Row>
auto CellIn(Row& row, int column) -> decltype(&row.number) {
  // The template serves both const and non-const rows: decltype(&row.number) makes the result
  // const Text* for CellOf and Text* for SetCell.
  switch (column) {
    case kNumberColumn:
      return &row.number;
    case kTitleColumn:
      return &row.title;
    case kPlayAddressColumn:
      return &row.playAddress;
    case kDownloadAddressColumn:
      return &row.downloadAddress;
    case kWorkIdColumn:
      return &row.workId;
  }
  return nullptr;
}

}  // namespace

Text CellOf(const SongRow& row, int column) {
  const Text* cell = CellIn(row, column);
  return cell ? *cell : Text();
}

void SongList::Clear(JobToken* job) {
  ApplyLocked(mutex_, job, [&] {
    songs_.clear();
    return 0;
  });
}

void SongList::AppendRow(JobToken* job) {
  ApplyLocked(mutex_, job, [&] {
    songs_.emplace_back();
    return 0;
  });
}

void SongList::SetCell(int row, int column, const Text& text, JobToken* job) {
  ApplyLocked(mutex_, job, [&] {
    // A row past the end, such as row 5 in a five-row list, is skipped silently; an unknown column
    // gets a null cell and is skipped too.
    if (row < 0 || static_cast<size_t>(row) >= songs_.size()) return 0;
    if (Text* cell = CellIn(songs_[row].row, column)) *cell = text;
    return 0;
  });
}

void SongList::SetOutcomes(const std::vector<std::pair<int, RowOutcome>>& outcomes, JobToken* job) {
  ApplyLocked(mutex_, job, [&] {
    // Every outcome is cleared first, so a row absent from `outcomes` reads as never downloaded;
    // when a row index appears twice, the later entry wins.
    for (Song& song : songs_) song.outcome.reset();
    for (const auto& [row, outcome] : outcomes)
      if (row >= 0 && static_cast<size_t>(row) < songs_.size()) songs_[row].outcome = outcome;
    return 0;
  });
}

int SongList::RowCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(songs_.size());
}

std::vector<SongRow> SongList::Rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<SongRow> rows;
  rows.reserve(songs_.size());
  for (const Song& song : songs_) rows.push_back(song.row);
  return rows;
}

std::optional<SongRow> SongList::Row(int row) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (row < 0 || static_cast<size_t>(row) >= songs_.size()) return std::nullopt;
  return songs_[row].row;
}

std::optional<RowOutcome> SongList::Outcome(int row) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (row < 0 || static_cast<size_t>(row) >= songs_.size()) return std::nullopt;
  return songs_[row].outcome;
}

std::vector<int> SongList::FailedRows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int> rows;
  for (size_t i = 0; i < songs_.size(); ++i)
    if (songs_[i].outcome && songs_[i].outcome->kind == RowOutcome::kFailed)
      rows.push_back(static_cast<int>(i));
  return rows;
}

}  // namespace quorrin
