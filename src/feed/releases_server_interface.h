#pragma once

// What the Hub sends to the releases servers and relies on in their answers.
namespace kst {

// Sent as User-Agent with the manifest request and every archive download.
inline constexpr wchar_t kHubUserAgent[] = L"KestruneHub/1.0";

// The releases API origin the Hub starts with, fixed when the Hub is built.
#ifndef KST_RELEASES_API_ORIGIN
#define KST_RELEASES_API_ORIGIN L"https://releases.kestrune.dev"
#endif
inline constexpr wchar_t kDefaultReleasesApiOrigin[] = KST_RELEASES_API_ORIGIN;

// Appended to the API origin, with nothing added or removed between them.
inline constexpr wchar_t kReleasesApiPath[] = L"/api/hub/releases";
// The manifest's detached signature, beside it.
inline constexpr wchar_t kReleasesSignaturePath[] = L"/api/hub/releases.sig";

// Accepted status codes of both requests: any 2xx.
inline constexpr unsigned kFirstSuccessStatus = 200;
inline constexpr unsigned kLastSuccessStatus = 299;

}  // namespace kst
