#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Paths are wide text inside the Hub. These helpers convert them to and from
// std::filesystem::path and answer file-system questions without ever
// throwing: any error, "not found" or another, answers "not there".
namespace kst::platform {

// The Windows API reads a module path into a buffer of this many UTF-16 units.
inline constexpr std::size_t kModulePathBufferUnits = 260;

std::filesystem::path to_path(std::wstring_view text);
std::wstring path_text(const std::filesystem::path& path);
// The path with this system's separator ("C:/Games/Foo" is "C:\Games\Foo"
// on Windows; unchanged elsewhere).
std::wstring with_preferred_separators(std::wstring_view path);

// The running executable's full path; empty when it cannot be read or needs
// kModulePathBufferUnits units or more.
std::wstring executable_path();

// The folder of the running executable; empty when executable_path() is.
std::wstring executable_folder();

// folder / name with the platform's separator ("\" on Windows).
std::wstring join_path(std::wstring_view folder, std::wstring_view name);
std::wstring parent_path(std::wstring_view path);
std::wstring file_name(std::wstring_view path);

// Some file-system entry exists at the path (links followed).
bool path_exists(std::wstring_view path) noexcept;
bool is_directory(std::wstring_view path) noexcept;
bool is_regular_file(std::wstring_view path) noexcept;

}  // namespace kst::platform
