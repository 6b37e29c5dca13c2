/*
 * Reads the state folder of a running fixture server and turns it into origins, published files
 * and logged requests. The constructor parses the "ports" file as whitespace-separated name and
 * port pairs. shared() builds one instance for the process from the build tree and makes the
 * process trust the test authority once. publish writes into the folder's "files" tree by writing
 * a temporary file and renaming it. The two noted_* methods filter the server's log files by
 * substring.
 */
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"
#include "support/temp_dir.h"
#include "support/windows_test_host.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"
// After <windows.h>, which it relies on.
// clang-format off
#include <wincrypt.h>
// clang-format on
#endif

namespace kst::testing {

namespace fs = std::filesystem;

namespace {

// The host is always the IPv4 loopback. A port never read stays 0 and gives ":0".
std::wstring origin(const wchar_t* scheme, std::uint16_t port) {
  return std::wstring(scheme) + L"://127.0.0.1:" + std::to_wstring(port);
}

#ifdef _WIN32
// CryptStringToBinaryA runs twice. The first pass, with a null buffer, only reports the size
// needed. The second decodes the PEM, header lines included, into DER.
bool add_to_current_user_root_store(const std::string& pem) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                            &size, nullptr, nullptr)) {
    return false;
  }
  std::string der(size, '\0');
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr)) {
    return false;
  }
  // This opens the current user's "Root" system store. CERT_STORE_ADD_REPLACE_EXISTING lets a
  // repeated add of the same certificate succeed.
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (store == nullptr) {
    return false;
  }
  const BOOL added =
      CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                       size, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  return added != FALSE;
}
#endif

std::vector<std::string> lines_holding(const std::wstring& path, std::string_view text) {
  std::vector<std::string> lines;
  const std::string log = read_file(path);
  std::size_t start = 0;
  // Lines are split on '\n', and a last line without a newline is still checked. For example, "a
  // x\nb\nx c" searched for "x" gives "a x" and "x c".
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) {
      end = log.size();
    }
    const std::string line = log.substr(start, end - start);
    if (line.find(text) != std::string::npos) {
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace

const TestServer& TestServer::shared() {
  // Test programs live in <build>/tests/<suite>.
  static const TestServer server = [] {
    TestServer shared(platform::join_path(
        platform::parent_path(platform::parent_path(platform::executable_folder())), L"test-servers"));
    // Trust is attempted only when the ports file was read.
    shared.authority_trusted_ = shared.running() && shared.trust_test_authority();
    return shared;
  }();
  return server;
}

TestServer::TestServer(std::wstring state_folder) : state_folder_(std::move(state_folder)) {
  // An unreadable ports file reads as empty, leaving every port 0 and running() false. Unknown
  // names are skipped, a repeated name keeps its last port, and parsing stops at the first pair
  // that does not parse.
  std::istringstream ports(read_file(platform::join_path(state_folder_, L"ports")));
  std::string name;
  unsigned port = 0;
  while (ports >> name >> port) {
    if (name == "http") {
      http_port_ = static_cast<std::uint16_t>(port);
    } else if (name == "https") {
      https_port_ = static_cast<std::uint16_t>(port);
    } else if (name == "untrusted_https") {
      untrusted_https_port_ = static_cast<std::uint16_t>(port);
    } else if (name == "proxy") {
      proxy_port_ = static_cast<std::uint16_t>(port);
    } else if (name == "auth_proxy") {
      auth_proxy_port_ = static_cast<std::uint16_t>(port);
    } else if (name == "refusing_proxy") {
      refusing_proxy_port_ = static_cast<std::uint16_t>(port);
    }
  }
}

std::wstring TestServer::http_origin() const { return origin(L"http", http_port_); }

std::wstring TestServer::https_origin() const { return origin(L"https", https_port_); }

std::wstring TestServer::untrusted_https_origin() const { return origin(L"https", untrusted_https_port_); }

std::wstring TestServer::proxy_origin() const { return origin(L"http", proxy_port_); }

std::wstring TestServer::auth_proxy_origin() const { return origin(L"http", auth_proxy_port_); }

std::wstring TestServer::refusing_proxy_origin() const { return origin(L"http", refusing_proxy_port_); }

std::vector<std::string> TestServer::noted_requests(std::string_view text) const {
  return lines_holding(platform::join_path(state_folder_, L"requests.log"), text);
}

std::vector<std::string> TestServer::noted_proxy_requests(std::string_view text) const {
  return lines_holding(platform::join_path(state_folder_, L"proxy.log"), text);
}

bool TestServer::publish(std::wstring_view name, std::string_view bytes) const {
  std::wstring relative = L"files/";
  relative += name;
  fs::path target = platform::to_path(state_folder_);
  std::wstring element;
  // The appended "/" makes the loop flush the last element too. For example, "dir/a.bin" builds
  // <state>/files/dir/a.bin.
  for (const wchar_t c : relative + L"/") {
    if (c == L'/') {
      target /= platform::to_path(element);
      element.clear();
    } else {
      element.push_back(c);
    }
  }
  std::random_device random;
  fs::path temporary = target;
  // The temporary file sits beside the target with a random suffix. write_file therefore creates
  // any missing parent folders, and the rename stays within one folder.
  temporary += platform::to_path(L".publishing-" + std::to_wstring(random()));
  if (!write_file(platform::path_text(temporary), bytes)) {
    return false;
  }
  std::error_code error;
  // std::filesystem::rename replaces an existing target file, so a request sees either the old
  // bytes or the new ones. On failure the temporary file is removed.
  fs::rename(temporary, target, error);
  if (error) {
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

std::wstring TestServer::authority_certificate_path() const {
  return platform::join_path(platform::join_path(state_folder_, L"tls"), L"ca.pem");
}

bool TestServer::trust_test_authority() const {
#ifdef _WIN32
  // Only under Wine. On a real Windows machine the store is left untouched and false is returned.
  if (!running_under_wine()) {
    return false;
  }
  const std::string pem = read_file(authority_certificate_path());
  return !pem.empty() && add_to_current_user_root_store(pem);
#else
  const std::string path = platform::wide_to_utf8(authority_certificate_path());
  // The variable is set with overwrite, so it replaces any earlier value and is inherited by
  // programs started afterwards.
  return platform::is_regular_file(authority_certificate_path()) &&
         setenv("CURL_CA_BUNDLE", path.c_str(), 1) == 0;
#endif
}

std::wstring unique_test_file_name(std::wstring_view suffix) {
  // current_test_info is null outside a running test, which gives "no-test".
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
  // Parameterized test names hold "/", which is turned into "-" so the result stays one path
  // element. For example, "Inst/Suite.Case/0" becomes "Inst-Suite.Case-0".
  for (char& c : name) {
    if (c == '/') {
      c = '-';
    }
  }
  return platform::utf8_to_wide(name) + std::wstring(suffix);
}

}  // namespace kst::testing
