/*
 * Turns the release addresses a manifest gives into absolute archive addresses, and lists the same
 * archive on the feed's other origins. place_archive_sources resolves each release's url against
 * the manifest's own address with resolve_url_reference, which works the way a browser resolves a
 * link. It then takes the archive's path with path_below_origin and appends that path to each
 * origin in turn. An address counts as below an origin only when it starts with the whole origin
 * and the next character ends the host (see starts_with_origin).
 */
#include "feed/archive_sources.h"

#include <algorithm>

#include "feed/releases_server_interface.h"

namespace kst {

namespace {

// Where the host part of an absolute address ends (at the path, query or
// fragment); npos when there is no "://".
std::size_t authority_end(std::wstring_view url) {
  const std::size_t scheme_end = url.find(L"://");
  if (scheme_end == std::wstring_view::npos) {
    return std::wstring_view::npos;
  }
  const std::size_t end = url.find_first_of(L"/?#", scheme_end + 3);
  return end == std::wstring_view::npos ? url.size() : end;
}

bool is_absolute(std::wstring_view reference) {
  const std::size_t colon = reference.find(L"://");
  if (colon == std::wstring_view::npos || colon == 0) {
    return false;
  }
  for (std::size_t i = 0; i < colon; ++i) {
    const wchar_t c = reference[i];
    const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (!letter && !(i > 0 && ((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.'))) {
      return false;
    }
  }
  return true;
}

// The path with its "." and ".." segments removed (RFC 3986, 5.2.4).
std::wstring remove_dot_segments(std::wstring_view path) {
  // Example: "/a/b/../c/./d" keeps a, c and d and gives "/a/c/d"; a ".." with nothing kept before
  // it is dropped, so "/../x" gives "/x".
  std::vector<std::wstring_view> kept;
  std::size_t at = 0;
  const bool absolute = !path.empty() && path.front() == L'/';
  if (absolute) {
    at = 1;
  }
  bool ends_in_folder = false;
  // The loop runs once more when at reaches the end, so a path ending in "/" keeps an empty last
  // segment, and the join restores its trailing slash.
  while (at <= path.size()) {
    std::size_t slash = path.find(L'/', at);
    if (slash == std::wstring_view::npos) {
      slash = path.size();
    }
    const std::wstring_view segment = path.substr(at, slash - at);
    ends_in_folder = segment == L"." || segment == L"..";
    if (segment == L"..") {
      if (!kept.empty()) {
        kept.pop_back();
      }
    } else if (segment != L".") {
      kept.push_back(segment);
    }
    at = slash + 1;
  }
  std::wstring out = absolute ? L"/" : L"";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    out += kept[i];
    if (i + 1 < kept.size()) {
      out += L'/';
    }
  }
  // A path ending in "." or ".." names a folder: "/a/b/.." gives "/a/".
  if (ends_in_folder && !out.empty() && out.back() != L'/') {
    out += L'/';
  }
  return out;
}

bool starts_with_origin(std::wstring_view address, std::wstring_view origin) {
  if (origin.empty() || address.substr(0, origin.size()) != origin) {
    return false;
  }
  return address.size() == origin.size() || address[origin.size()] == L'/' || address[origin.size()] == L'?';
}

}  // namespace

std::wstring resolve_url_reference(std::wstring_view base, std::wstring_view reference) {
  if (reference.empty() || is_absolute(reference)) {
    return std::wstring(reference);
  }
  const std::size_t host_end = authority_end(base);
  if (host_end == std::wstring_view::npos) {
    return std::wstring(reference);
  }
  // A network-path reference keeps base's scheme: base.find("://") + 1 takes "https:", which is
  // then put before "//host/x".
  if (reference.substr(0, 2) == L"//") {
    return std::wstring(base.substr(0, base.find(L"://") + 1)) + std::wstring(reference);
  }
  const std::wstring_view root = base.substr(0, host_end);
  // The query and fragment of the reference stay as they are.
  const std::size_t tail = reference.find_first_of(L"?#");
  const std::wstring_view path = reference.substr(0, tail);
  const std::wstring suffix(tail == std::wstring_view::npos ? std::wstring_view() : reference.substr(tail));
  if (!path.empty() && path.front() == L'/') {
    return std::wstring(root) + remove_dot_segments(path) + suffix;
  }
  std::wstring_view base_path = base.substr(host_end);
  base_path = base_path.substr(0, base_path.find_first_of(L"?#"));
  const std::size_t last_slash = base_path.rfind(L'/');
  const std::wstring folder(last_slash == std::wstring_view::npos ? std::wstring_view(L"/")
                                                                  : base_path.substr(0, last_slash + 1));
  return std::wstring(root) + remove_dot_segments(folder + std::wstring(path)) + suffix;
}

std::wstring path_below_origin(std::wstring_view address, const std::vector<std::wstring>& origins) {
  for (const std::wstring& origin : origins) {
    if (starts_with_origin(address, origin)) {
      // The first matching origin wins; the rest may be empty, or may begin with "?", when the
      // address is the origin itself or the origin's query.
      return std::wstring(address.substr(origin.size()));
    }
  }
  const std::size_t host_end = authority_end(address);
  if (host_end == std::wstring_view::npos || host_end == address.size()) {
    return {};
  }
  return std::wstring(address.substr(host_end));
}

void place_archive_sources(ReleaseChannels& channels, const std::wstring& serving_origin,
                           const std::vector<std::wstring>& origins) {
  // Release urls are resolved against the manifest as served from serving_origin, so a relative
  // url follows whichever origin answered.
  const std::wstring manifest_url = serving_origin + kReleasesApiPath;
  const auto under_an_origin = [&origins](const std::wstring& address) {
    return std::any_of(origins.begin(), origins.end(), [&address](const std::wstring& origin) {
      return starts_with_origin(address, origin);
    });
  };
  auto place = [&](ReleaseInfo& release) {
    if (release.url.empty()) {
      return;
    }
    release.url = resolve_url_reference(manifest_url, release.url);
    // Mirrors are rebuilt from scratch on each call, so calling this again does not stack them.
    release.mirror_urls.clear();
    const std::wstring path = path_below_origin(release.url, origins);
    // Without a path that starts at "/", no mirror address can be formed, and the release keeps
    // only its resolved url.
    if (path.empty() || path.front() != L'/') {
      return;
    }
    // An archive hosted elsewhere (a download server of its own) is looked
    // for on the mirrors only: the feed's origin never served it.
    const auto first =
        under_an_origin(release.url) || origins.empty() ? origins.begin() : origins.begin() + 1;
    for (auto origin = first; origin != origins.end(); ++origin) {
      const std::wstring mirrored = *origin + path;
      // An origin that gives back the url itself is skipped.
      if (mirrored != release.url) {
        release.mirror_urls.push_back(mirrored);
      }
    }
  };
  for (auto* channel : {&channels.releases, &channels.pre_releases, &channels.archive}) {
    for (ReleaseInfo& release : *channel) {
      place(release);
    }
  }
}

}  // namespace kst
