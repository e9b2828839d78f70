// The works one page of an anchor's listing names, with their titles, and
// which of them a download folder does not hold yet: what a check of a
// followed anchor needs before it asks for any play page.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "harvest/song_list.h"
#include "webtext/text.h"

namespace quorrin {

// The most entries taken from one listing page, well above a real page's.
inline constexpr size_t kMaxListingEntries = 1000;
// The most bytes of one title read from a listing, before its escapes are
// decoded; a longer title is cut at a whole character.
inline constexpr size_t kMaxListingTitleBytes = 1024;

// One work of a listing.
struct ListingEntry {
  WorkId workId;
  Text title;  // empty when the entry names none

  friend bool operator==(const ListingEntry&, const ListingEntry&) = default;
};

// The works of one listing page of an anchor on `mainHost`, in their order:
// the work ID of each link WorksLinkPattern finds, as a harvest takes it, and
// the title in the "worksName" field that opens its entry (an entry that
// starts with another field has no title here). The name ends where
// its entry's "worksUrl" field starts (the platform writes a quote inside a
// title as it is) or, in an entry without that field next, at the first
// quote that no backslash escapes. JSON's backslash escapes (\" \\ \/ \b \f
// \n \r \t and \uXXXX, surrogate pairs joined) are decoded; any other
// backslash stays as it is. Nothing for a page without links, or one the
// pattern engine gave up on.
std::vector<ListingEntry> ListingEntries(const std::string& mainHost, const Text& page);

// The entries whose works are not saved, in their order, each work once:
// those that need their play pages asked for. `isSaved` is asked with each
// work ID in UTF-8, as the folder's index holds it.
std::vector<ListingEntry> NewEntries(const std::vector<ListingEntry>& entries,
                                     const std::function<bool(const Utf8& workId)>& isSaved);

}  // namespace quorrin
