#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_trust.h"

// What the Hub remembers of each feed origin's signing, in feed-trust.json
// beside settings.json: the keys the user trusts for it, the keys its last
// signed manifest named, whether it ever served a signed manifest and the
// highest sequence accepted. Changed only under the catalogue's lock, every
// Hub program re-reading it first, and never written over when it could not
// be read: a record lost would let an older or an unsigned feed in.
namespace kst {

// The name of an origin in the file: scheme and host in lower case, without
// user name, password or a trailing "/" ("https://Feeds.Studio.test/hub/"
// and "https://me:pw@feeds.studio.test/hub" are one origin).
std::wstring feed_origin_key(std::wstring_view base_url);

// The file's bytes for records (by origin key, in order) and back.
std::string write_feed_trust_file(const std::vector<std::pair<std::wstring, FeedTrustRecord>>& records);
// False when bytes are not such a file.
bool read_feed_trust_file(std::string_view bytes,
                          std::vector<std::pair<std::wstring, FeedTrustRecord>>& records);

class FeedTrustStore {
 public:
  // The file in settings_folder; an empty folder keeps nothing (reads find
  // no record, changes fail).
  explicit FeedTrustStore(std::wstring settings_folder);

  // The store beside the user's settings.json.
  static FeedTrustStore beside_settings();

  // The origin's record (empty when the file or the record is missing).
  // False with error when the file exists but cannot be read.
  [[nodiscard]] bool read(std::wstring_view base_url, FeedTrustRecord& record, std::wstring& error) const;

  // Applies change to the origin's record under the catalogue's lock, after
  // reading the file again; writes it only when the record changed.
  [[nodiscard]] bool update(std::wstring_view base_url, const std::function<void(FeedTrustRecord&)>& change,
                            std::wstring& error) const;

  std::wstring path() const;

 private:
  std::wstring folder_;
};

}  // namespace kst
