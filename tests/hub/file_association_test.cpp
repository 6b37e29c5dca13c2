/*
 * Checks how associate_project_files, read_association and remove_project_file_association take
 * over the .godot extension for the Hub and give it back. Associating points .godot's default
 * value at the KestruneHub.Project class, whose open command runs the Hub with --open. It also
 * records in that class what .godot held before, so removing can restore it byte for byte and
 * leave other programs' values alone. Each parameterized test runs once per backing: an in-memory
 * registry that can refuse writes and count change announcements, and, where it can be opened, the
 * Windows registry under a test key of its own. The RegistryValue tests check how text and numbers
 * are encoded.
 */
#include "hub/file_association.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/classes_registry.h"
#include "platform/text.h"
#include "support/memory_classes_registry.h"

namespace kst::platform {

// Failures show a value's type and bytes.
void PrintTo(const RegistryValue& value, std::ostream* out) {
  *out << "type " << value.type << ", bytes";
  // Each byte prints as a decimal number so NULs and odd counts stay visible. The function sits in
  // kst::platform so googletest finds it through argument lookup on RegistryValue.
  for (const std::uint8_t byte : value.bytes) {
    *out << ' ' << static_cast<int>(byte);
  }
}

}  // namespace kst::platform

// Each case runs against the registry in memory and, on Windows (under Wine
// too), against the real registry's API below a key of the tests' own in
// HKEY_CURRENT_USER, so that the user's own .godot is never touched.
namespace kst::testing {
namespace {

using platform::RegistryValue;

constexpr wchar_t kHub[] = L"C:\\Program Files\\Kestrune Hub\\KestruneHub.exe";
constexpr wchar_t kOtherHub[] = L"D:\\Tools\\Hub Copy\\KestruneHub.exe";
// The class's open command, whose default value is the command line the association writes.
constexpr wchar_t kCommandKey[] = L"KestruneHub.Project\\shell\\open\\command";
constexpr wchar_t kTestsParent[] = L"Software\\KestruneHubTests";

enum class Backing { memory, windows };

// The memory backing always runs. The Windows one runs only where the tests' parent key can be
// opened, and off Windows that yields no registry.
std::vector<Backing> backings() {
  std::vector<Backing> list = {Backing::memory};
  if (platform::open_user_classes_at(kTestsParent).registry) {
    list.push_back(Backing::windows);
  }
  return list;
}

// Two random_device draws name a key per test so separate runs do not share registry state.
std::wstring random_key_name() {
  std::random_device device;
  return L"run-" + std::to_wstring(device()) + L"-" + std::to_wstring(device());
}

RegistryValue raw(std::uint32_t type, std::vector<std::uint8_t> bytes) { return {type, std::move(bytes)}; }

class FileAssociationTest : public ::testing::TestWithParam<Backing> {
 protected:
  void SetUp() override {
    if (GetParam() == Backing::memory) {
      auto memory = std::make_unique<MemoryClassesRegistry>();
      // memory_ keeps a plain pointer before registry_ takes ownership. It stays valid while
      // registry_ holds the object and stays null for the Windows backing.
      memory_ = memory.get();
      registry_ = std::move(memory);
      return;
    }
    // Each Windows test writes below its own random subkey, which TearDown deletes along with
    // everything in it.
    own_key_ = random_key_name();
    registry_ = platform::open_user_classes_at(std::wstring(kTestsParent) + L"\\" + own_key_).registry;
    ASSERT_NE(nullptr, registry_);
  }

  void TearDown() override {
    // Only the Windows backing sets own_key_, so the in-memory registry needs no cleanup.
    if (!own_key_.empty()) {
      std::wstring error;
      const auto parent = platform::open_user_classes_at(kTestsParent).registry;
      EXPECT_TRUE(parent->delete_tree(own_key_, error)) << platform::wide_to_utf8(error);
    }
  }

  platform::ClassesRegistry& registry() { return *registry_; }

  void put(std::wstring_view key, std::wstring_view name, const RegistryValue& value) {
    std::wstring error;
    ASSERT_TRUE(registry_->write_value(key, name, value, error)) << platform::wide_to_utf8(error);
  }

  std::optional<RegistryValue> get(std::wstring_view key, std::wstring_view name) {
    std::optional<RegistryValue> value;
    std::wstring error;
    EXPECT_TRUE(registry_->read_value(key, name, value, error)) << platform::wide_to_utf8(error);
    return value;
  }

  bool exists(std::wstring_view key) {
    bool found = false;
    std::wstring error;
    EXPECT_TRUE(registry_->key_exists(key, found, error)) << platform::wide_to_utf8(error);
    return found;
  }

  AssociationState state(std::wstring_view program = kHub) {
    // not_ours is what is returned when the read fails, besides failing the test.
    AssociationState read = AssociationState::not_ours;
    std::wstring error;
    EXPECT_TRUE(read_association(*registry_, program, read, error)) << platform::wide_to_utf8(error);
    return read;
  }

  void associate(std::wstring_view program = kHub) {
    const AssociationOutcome outcome = associate_project_files(*registry_, program);
    ASSERT_TRUE(outcome.done) << platform::wide_to_utf8(outcome.text);
  }

  void remove() {
    const AssociationOutcome outcome = remove_project_file_association(*registry_);
    ASSERT_TRUE(outcome.done) << platform::wide_to_utf8(outcome.text);
  }

  // Only the registry in memory can fail on purpose and count announcements.
  MemoryClassesRegistry* memory_ = nullptr;

 private:
  std::unique_ptr<platform::ClassesRegistry> registry_;
  std::wstring own_key_;
};

TEST_P(FileAssociationTest, OnACleanRegistryTheHubTakesGodotFilesAndRemovingLeavesNothing) {
  EXPECT_EQ(AssociationState::not_ours, state());
  associate();
  EXPECT_EQ(platform::registry_text(L"KestruneHub.Project"), get(L".godot", L""));
  EXPECT_EQ(platform::registry_text(L"\"C:\\Program Files\\Kestrune Hub\\KestruneHub.exe\" --open \"%1\""),
            get(kCommandKey, L""));
  // On a clean registry there is nothing to restore: no PreviousDefault, and ExtensionKeyExisted
  // is 0, so removing may delete .godot.
  EXPECT_EQ(std::nullopt, get(L"KestruneHub.Project", L"PreviousDefault"));
  EXPECT_EQ(platform::registry_number(0), get(L"KestruneHub.Project", L"ExtensionKeyExisted"));
  EXPECT_EQ(AssociationState::ours, state());
  if (memory_ != nullptr) {
    // Associating makes one announcement, and the removal below makes a second.
    EXPECT_EQ(1, memory_->announcements);
  }

  remove();
  EXPECT_FALSE(exists(L".godot"));
  EXPECT_FALSE(exists(L"KestruneHub.Project"));
  EXPECT_EQ(AssociationState::not_ours, state());
  if (memory_ != nullptr) {
    EXPECT_EQ(2, memory_->announcements);
    // An empty dump shows removal left no key or value behind.
    EXPECT_EQ(L"", memory_->dump());
  }
}

TEST_P(FileAssociationTest, RemovingPutsBackAnotherProgramsAssociationAndLeavesItsOtherValues) {
  put(L".godot", L"", platform::registry_text(L"OtherEngine.Project"));
  put(L".godot", L"Content Type", platform::registry_text(L"text/plain"));
  // The other program's Content Type and OpenWithProgids entry are values the Hub must leave
  // untouched.
  put(L".godot\\OpenWithProgids", L"OtherEngine.Project", raw(0, {}));
  associate();
  EXPECT_EQ(AssociationState::ours, state());
  // The previous default is copied into the Hub's class so removing can write it back.
  EXPECT_EQ(platform::registry_text(L"OtherEngine.Project"), get(L"KestruneHub.Project", L"PreviousDefault"));

  remove();
  EXPECT_EQ(platform::registry_text(L"OtherEngine.Project"), get(L".godot", L""));
  EXPECT_EQ(platform::registry_text(L"text/plain"), get(L".godot", L"Content Type"));
  EXPECT_EQ(raw(0, {}), get(L".godot\\OpenWithProgids", L"OtherEngine.Project"));
  EXPECT_FALSE(exists(L"KestruneHub.Project"));
}

TEST_P(FileAssociationTest, AGodotKeyWithoutDefaultStaysAndOneTheHubMadeStaysWhenSomethingWasAddedToIt) {
  // .godot existed with no default value: it stays, without one.
  put(L".godot\\OpenWithProgids", L"Notes.Text", raw(0, {}));
  associate();
  remove();
  EXPECT_TRUE(exists(L".godot"));
  EXPECT_EQ(std::nullopt, get(L".godot", L""));
  EXPECT_EQ(raw(0, {}), get(L".godot\\OpenWithProgids", L"Notes.Text"));

  // .godot the Hub made, given a subkey since: only the Hub's value goes.
  std::wstring error;
  // Deleting the whole tree lets the next association create .godot itself.
  ASSERT_TRUE(registry().delete_tree(L".godot", error));
  associate();
  put(L".godot\\ShellNew", L"NullFile", platform::registry_text(L""));
  remove();
  EXPECT_TRUE(exists(L".godot\\ShellNew"));
  EXPECT_EQ(std::nullopt, get(L".godot", L""));
}

TEST_P(FileAssociationTest, RemovingAfterSomeoneElseTookGodotLeavesTheirsAndRemovesOnlyTheHubsClass) {
  put(L".godot", L"", platform::registry_text(L"OtherEngine.Project"));
  associate();
  // A third program takes .godot after the Hub did, so state now reports not_ours.
  put(L".godot", L"", platform::registry_text(L"ThirdEditor.File"));
  EXPECT_EQ(AssociationState::not_ours, state());

  const AssociationOutcome outcome = remove_project_file_association(registry());
  ASSERT_TRUE(outcome.done) << platform::wide_to_utf8(outcome.text);
  // The outcome text names the program now holding .godot.
  EXPECT_NE(std::wstring::npos, outcome.text.find(L"ThirdEditor.File"))
      << platform::wide_to_utf8(outcome.text);
  EXPECT_EQ(platform::registry_text(L"ThirdEditor.File"), get(L".godot", L""));
  EXPECT_FALSE(exists(L"KestruneHub.Project"));

  // Nothing of the Hub's is left: a second removal changes nothing.
  const AssociationOutcome again = remove_project_file_association(registry());
  EXPECT_TRUE(again.done);
  EXPECT_NE(std::wstring::npos, again.text.find(L"nothing changed")) << platform::wide_to_utf8(again.text);
  EXPECT_EQ(platform::registry_text(L"ThirdEditor.File"), get(L".godot", L""));
}

TEST_P(FileAssociationTest, AssociatingAgainChangesNothingAndKeepsTheFirstRecord) {
  put(L".godot", L"", platform::registry_text(L"OtherEngine.Project"));
  associate();
  // The in-memory dump after the first association is kept to compare against the repeated ones.
  const std::string first = memory_ != nullptr ? platform::wide_to_utf8(memory_->dump()) : "";
  associate();
  associate();
  // PreviousDefault still names the other program, not the Hub's own class, and
  // ExtensionKeyExisted 1 records that .godot was there before.
  EXPECT_EQ(platform::registry_text(L"OtherEngine.Project"), get(L"KestruneHub.Project", L"PreviousDefault"));
  EXPECT_EQ(platform::registry_number(1), get(L"KestruneHub.Project", L"ExtensionKeyExisted"));
  if (memory_ != nullptr) {
    EXPECT_EQ(first, platform::wide_to_utf8(memory_->dump()));
  }
  remove();
  EXPECT_EQ(platform::registry_text(L"OtherEngine.Project"), get(L".godot", L""));
}

TEST_P(FileAssociationTest, AnotherCopyOfTheHubIsToldApartAndAssociatingMovesItHere) {
  put(L".godot", L"", platform::registry_text(L"OtherEngine.Project"));
  associate(kOtherHub);
  // A class whose command names another Hub executable reads as ours_other_program.
  EXPECT_EQ(AssociationState::ours_other_program, state(kHub));
  EXPECT_EQ(AssociationState::ours, state(kOtherHub));
  // Windows compares paths ignoring case.
  EXPECT_EQ(AssociationState::ours, state(L"d:\\tools\\HUB COPY\\kestrunehub.exe"));

  // Associating from this copy rewrites the command but keeps the record of the other program made
  // by the first association.
  associate(kHub);
  EXPECT_EQ(AssociationState::ours, state(kHub));
  EXPECT_EQ(AssociationState::ours_other_program, state(kOtherHub));
  EXPECT_EQ(platform::registry_text(L"OtherEngine.Project"), get(L"KestruneHub.Project", L"PreviousDefault"));

  // The class named in another case is still the Hub's.
  put(L".godot", L"", platform::registry_text(L"kestrunehub.project"));
  // Class names compare ignoring case, like the paths.
  EXPECT_EQ(AssociationState::ours, state(kHub));
  remove();
  EXPECT_EQ(platform::registry_text(L"OtherEngine.Project"), get(L".godot", L""));
}

TEST_P(FileAssociationTest, OddAndHostilePreviousValuesComeBackByteForByte) {
  // Builds 40000 UTF-16 little-endian letters, 80000 bytes, then a two-byte NUL terminator.
  std::vector<std::uint8_t> long_text;
  for (int i = 0; i < 40000; ++i) {
    long_text.push_back(static_cast<std::uint8_t>('a' + i % 26));
    long_text.push_back(0);
  }
  long_text.push_back(0);
  long_text.push_back(0);
  // Each case is put as .godot's default, taken over and given back. The registry is reused, so
  // each put replaces the value restored for the case before.
  const std::vector<RegistryValue> cases = {
      platform::registry_text(L""),
      raw(platform::kRegistryText, {}),
      raw(platform::kRegistryText, {'O', 0, 't', 0}),              // no terminating NUL
      raw(platform::kRegistryText, {'O', 0, 't'}),                 // an odd byte count
      raw(platform::kRegistryText, {'A', 0, 0, 0, 'B', 0, 0, 0}),  // a NUL inside
      raw(platform::kRegistryExpandableText, {'%', 0, 'X', 0, '%', 0, 0, 0}),
      raw(platform::kRegistryBinary, {0xFF, 0x00, 0x7F}),
      platform::registry_number(42),
      raw(platform::kRegistryText, long_text),
      platform::registry_text(L"\"C:\\Evil\" --open \"%1\" & del *"),
      platform::registry_text(L"KestruneHub.Project "),  // not the Hub's: one space more
      platform::registry_text(L"Ünïcödé.Prøject ✓"),
  };
  for (const RegistryValue& previous : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "type " << previous.type << ", " << previous.bytes.size() << " bytes");
    put(L".godot", L"", previous);
    EXPECT_EQ(AssociationState::not_ours, state());
    const AssociationOutcome outcome = associate_project_files(registry(), kHub);
    ASSERT_TRUE(outcome.done) << platform::wide_to_utf8(outcome.text);
    // Even for the 80000-byte value the outcome text must stay short.
    EXPECT_LT(outcome.text.size(), 400u) << "a value is named by its start";
    EXPECT_EQ(AssociationState::ours, state());
    remove();
    // Restoring must give back type and bytes exactly, even for values that are not valid text.
    EXPECT_EQ(previous, get(L".godot", L""));
    EXPECT_FALSE(exists(L"KestruneHub.Project"));
  }
}

TEST_P(FileAssociationTest, AKeyThatRefusesWritesLeavesGodotAsItWasAndTheRecordForTheNextAttempt) {
  if (memory_ == nullptr) {
    GTEST_SKIP() << "only the registry in memory refuses writes on purpose";
  }
  put(L".godot", L"", platform::registry_text(L"OtherEngine.Project"));
  // failing_keys makes the in-memory registry refuse writes to the listed keys.
  memory_->failing_keys = {L".godot"};
  AssociationOutcome outcome = associate_project_files(registry(), kHub);
  EXPECT_FALSE(outcome.done);
  EXPECT_NE(std::wstring::npos, outcome.text.find(L".godot")) << platform::wide_to_utf8(outcome.text);
  EXPECT_EQ(platform::registry_text(L"OtherEngine.Project"), get(L".godot", L""));
  EXPECT_EQ(AssociationState::not_ours, state());

  memory_->failing_keys.clear();
  associate();
  memory_->failing_keys = {L".godot"};
  outcome = remove_project_file_association(registry());
  EXPECT_FALSE(outcome.done);
  // Still the Hub's, and what to put back is still known.
  EXPECT_EQ(AssociationState::ours, state());
  EXPECT_EQ(platform::registry_text(L"OtherEngine.Project"), get(L"KestruneHub.Project", L"PreviousDefault"));

  memory_->failing_keys.clear();
  remove();
  EXPECT_EQ(platform::registry_text(L"OtherEngine.Project"), get(L".godot", L""));

  // A class that cannot be written: .godot never names a half-made class.
  memory_->failing_keys = {L"KestruneHub.Project\\shell"};
  // With writes to the class's shell subkey refused, association fails, and .godot must still name
  // the other program rather than the unfinished class.
  EXPECT_FALSE(associate_project_files(registry(), kHub).done);
  EXPECT_EQ(platform::registry_text(L"OtherEngine.Project"), get(L".godot", L""));
}

TEST_P(FileAssociationTest, AHubWithoutAPathAssociatesNothing) {
  put(L".godot", L"", platform::registry_text(L"OtherEngine.Project"));
  // An empty program path is refused before anything is written.
  const AssociationOutcome outcome = associate_project_files(registry(), L"");
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(platform::registry_text(L"OtherEngine.Project"), get(L".godot", L""));
  EXPECT_FALSE(exists(L"KestruneHub.Project"));
}

INSTANTIATE_TEST_SUITE_P(Registries, FileAssociationTest, ::testing::ValuesIn(backings()),
                         [](const ::testing::TestParamInfo<Backing>& info) {
                           // Names each instantiation by its backing so results show which
                           // registry ran.
                           return info.param == Backing::memory ? std::string("InMemory")
                                                                : std::string("WindowsRegistry");
                         });

TEST(RegistryValueTest, TextAndNumbersAreStoredAsWindowsStoresThem) {
  // registry_text stores UTF-16 little-endian code units with a two-byte terminator, and
  // registry_number stores four bytes, lowest first.
  EXPECT_EQ(raw(platform::kRegistryText, {'A', 0, 0xFC, 0, 0, 0}), platform::registry_text(L"A\u00FC"));
  EXPECT_EQ(raw(platform::kRegistryNumber, {0x78, 0x56, 0x34, 0x12}), platform::registry_number(0x12345678));
  // text_of stops at the first NUL and reads expandable text too. It accepts a missing terminator
  // but rejects an odd byte count or a number.
  EXPECT_EQ(L"A", platform::text_of(raw(platform::kRegistryText, {'A', 0, 0, 0, 0, 0})));
  EXPECT_EQ(L"%X%", platform::text_of(raw(platform::kRegistryExpandableText, {'%', 0, 'X', 0, '%', 0})));
  EXPECT_EQ(std::nullopt, platform::text_of(raw(platform::kRegistryText, {'A', 0, 'B'})));
  EXPECT_EQ(std::nullopt, platform::text_of(platform::registry_number(1)));
  EXPECT_EQ(0x12345678U, platform::number_of(platform::registry_number(0x12345678)));
  // number_of rejects a two-byte number and a text value.
  EXPECT_EQ(std::nullopt, platform::number_of(raw(platform::kRegistryNumber, {1, 2})));
  EXPECT_EQ(std::nullopt, platform::number_of(platform::registry_text(L"1")));
}

TEST(RegistryValueTest, OffWindowsThereIsNoRegistryAndTheProblemSaysSo) {
  const platform::UserClasses classes = platform::open_user_classes();
  // Off Windows, open_user_classes gives no registry and a problem text saying why. Where it does
  // give one, the test is skipped.
  if (classes.registry) {
    GTEST_SKIP() << "this system has the registry";
  }
  EXPECT_NE(std::wstring::npos, classes.problem.find(L"Windows feature"));
}

}  // namespace
}  // namespace kst::testing
