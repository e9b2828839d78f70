// The few operations through which the presenter and the commands touch
// the window.
//
// Controls are addressed by their role; each front end binds the roles to its
// controls (src/ui gives each role its control's form name). Every call may
// come from any thread; each completes before it returns, so a caller's calls
// take effect in the order made and a read sees every earlier write of that
// caller. A call made for a job's event passes the job's token, and the
// implementation checks it at the moment the call is applied: a call of an
// ended job is dropped, and one racing the end is applied before
// JobToken::End returns or never.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "jobs/job_token.h"
#include "webtext/text.h"

namespace quorrin {

// The controls that commands and jobs reach.
enum class ControlRole {
  kAnchorNumber,    // the anchor's YY number
  kIdBuffer,        // hidden; nothing writes or reads it
  kDownloadFolder,  // the download folder
  kSongGroup,       // frames the song list
  kStatusLine,
  kSongList,
  kFollowList,    // the followed anchors (tab 关注)
  kFollowNumber,  // the YY number to follow (tab 关注)
};
namespace controls {
using enum ControlRole;
}  // namespace controls

// The song list's columns: number, title, play address, video address, work ID.
inline constexpr int kColumnCount = 5;

// Whether (row, column) is a cell of a list of `rows` rows.
inline bool CellInTable(int row, int column, size_t rows) {
  return row >= 0 && static_cast<size_t>(row) < rows && column >= 0 && column < kColumnCount;
}

// The title a message box gets when it is given none.
inline const Utf8 kDefaultMessageTitle = "信息："_u8;

// `title`, or kDefaultMessageTitle (as local text) when it is empty.
Text ShownMessageTitle(const Text& title);

// red + 256 * green + 65536 * blue
using Colour = uint32_t;
using MessageId = uint64_t;

class WindowLayer {
 public:
  virtual ~WindowLayer() = default;

  virtual Text GetText(ControlRole control, JobToken* job) = 0;
  virtual void SetText(ControlRole control, const Text& text, JobToken* job) = 0;
  virtual void AppendText(ControlRole control, const Text& text, JobToken* job) = 0;
  virtual void SetCaption(ControlRole control, const Text& text, JobToken* job) = 0;
  virtual void SetTextColour(ControlRole control, Colour colour, JobToken* job) = 0;

  // An edit box that holds a folder (the download folder), read and written
  // as a path in the system's own form, never through the local text.
  virtual std::filesystem::path GetPath(ControlRole control, JobToken* job) = 0;
  virtual void SetPath(ControlRole control, const std::filesystem::path& path, JobToken* job) = 0;

  // The song table: the rows of the song list.
  virtual void ClearRows(JobToken* job) = 0;
  virtual void AppendRow(JobToken* job) = 0;
  virtual void SetCell(int row, int column, const Text& text, JobToken* job) = 0;
  // Empty text for a row or column that does not exist.
  virtual Text CellText(int row, int column, JobToken* job) = 0;
  virtual int RowCount(JobToken* job) = 0;
  // The selected rows, ascending; empty when none is selected (or the job
  // had ended).
  virtual std::vector<int> SelectedRows(JobToken* job) = 0;
  // The first selected row; -1 when none is.
  int SelectedRow(JobToken* job) {
    const std::vector<int> rows = SelectedRows(job);
    return rows.empty() ? -1 : rows.front();
  }

  // Opens a message box with one OK button and returns at once; `closed` runs,
  // on any thread, once the user has closed it. An empty title shows
  // kDefaultMessageTitle.
  // Gives 0 when the box was not opened (the job had ended).
  virtual MessageId OpenMessage(const Text& text, const Text& title, std::function<void()> closed,
                                JobToken* job) = 0;
  // Closes a box that is still open, without running its `closed`.
  virtual void CloseMessage(MessageId id) = 0;
};

}  // namespace quorrin
