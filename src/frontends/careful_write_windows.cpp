// The careful write in Windows' own terms: the bytes go to a new file beside
// the target, flushed to disk, which then takes the target's name with
// ReplaceFileW (the replaced file's attributes and security kept) or, for a
// new name, MoveFileExW written through: whole or not at all. A device (NUL,
// COM1, \\.\ names) is written in place; a read-only file is refused.
#include <windows.h>

#include <chrono>

#include "frontends/careful_write.h"
#include "platform/platform.h"

namespace frontends {

namespace {

enum class Kind : std::uint8_t { new_file, regular_file, in_place };

struct Target {
  Kind kind = Kind::new_file;
  std::wstring path;
};

std::string reason(DWORD code) {
  return platform::system_error_text(code);
}

// The folder a name is in, its root kept whole (C:\, \).
std::wstring folder_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos)
    return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L".";
  if (slash == 0 || (slash == 2 && path[1] == L':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
  const bool separated =
      !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/' || folder.back() == L':');
  return separated ? folder + name : folder + L"\\" + name;
}

// What a link at path leads to, as the system names it; the path itself otherwise.
std::wstring final_path(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring real(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file, real.data(), static_cast<DWORD>(real.size()), 0);
  if (n >= real.size()) {
    real.resize(n + 1);
    n = GetFinalPathNameByHandleW(file, real.data(), static_cast<DWORD>(real.size()), 0);
  }
  CloseHandle(file);
  if (n == 0 || n >= real.size()) return path;
  real.resize(n);
  return real;
}

std::optional<Target> find_target(const std::string& utf8_path, std::string& error) {
  if (utf8_path.empty()) {
    error = "empty file name";
    return std::nullopt;
  }
  Target t;
  t.path = platform::wide_text(utf8_path);
  if (platform::names_a_device(t.path)) {
    t.kind = Kind::in_place;
    return t;
  }
  const DWORD attributes = GetFileAttributesW(t.path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      error = "it is a folder";
      return std::nullopt;
    }
    t.kind = Kind::regular_file;
    // A link is followed and stays.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) t.path = final_path(t.path);
    return t;
  }
  const DWORD missing = GetLastError();
  if (missing != ERROR_FILE_NOT_FOUND) {
    error = reason(missing);
    return std::nullopt;
  }
  const DWORD folder = GetFileAttributesW(folder_of(t.path).c_str());
  if (folder == INVALID_FILE_ATTRIBUTES || (folder & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = reason(folder == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY);
    return std::nullopt;
  }
  return t;
}

// A fresh name beside the target, created for writing alone.
HANDLE create_temporary(const std::wstring& folder, std::wstring& name, DWORD flags = 0) {
  static constexpr wchar_t letters[] =
      L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  auto seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = joined(folder, L".kaldren-snapshot-");
    for (int i = 0; i < 8; ++i) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      name.push_back(letters[(seed >> 33) % (sizeof letters / sizeof letters[0] - 1)]);
    }
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

bool write_all(HANDLE file, std::span<const std::uint8_t> bytes, DWORD& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      error = GetLastError();
      if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
      return false;
    }
    done += written;
  }
  return true;
}

enum class Placed : std::uint8_t { done, taken, failed };

// The temporary file, filled and flushed, given the name path: over the old
// file when replacing, else only where nothing stands.
Placed place_through_temporary(const std::wstring& path, bool replacing,
                               std::span<const std::uint8_t> bytes, std::string& error) {
  std::wstring temp;
  HANDLE file = create_temporary(folder_of(path), temp);
  if (file == INVALID_HANDLE_VALUE) {
    error = reason(GetLastError());
    return Placed::failed;
  }
  DWORD e = ERROR_SUCCESS;
  bool ok = write_all(file, bytes, e);
  if (ok && !FlushFileBuffers(file)) ok = false, e = GetLastError();
  CloseHandle(file);
  Placed placed = Placed::done;
  if (ok && replacing) {
    // ReplaceFileW keeps what the old file had (attributes, security); where
    // the file system cannot, a plain rename over it still replaces it whole.
    if (!ReplaceFileW(path.c_str(), temp.c_str(), nullptr,
                      REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                      nullptr)) {
      e = GetLastError();
      if (e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION ||
          !MoveFileExW(temp.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ok = false;
    }
  } else if (ok && !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    ok = false, e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) placed = Placed::taken;
  }
  if (!ok) {
    DeleteFileW(temp.c_str());
    error = reason(e);
    return placed == Placed::taken ? Placed::taken : Placed::failed;
  }
  return Placed::done;
}

std::optional<std::string> write_in_place(const Target& t, std::span<const std::uint8_t> bytes) {
  HANDLE device = CreateFileW(t.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device == INVALID_HANDLE_VALUE) return reason(GetLastError());
  DWORD e = ERROR_SUCCESS;
  const bool ok = write_all(device, bytes, e);
  CloseHandle(device);
  if (!ok) return reason(e);
  return std::nullopt;
}

// A file is replaced only where it could be written and renamed over: not
// when it is read-only, or others have it open without letting it go.
std::optional<std::string> check_replacing(const Target& t) {
  const DWORD attributes = GetFileAttributesW(t.path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return std::string("it is read-only");
  HANDLE file = CreateFileW(t.path.c_str(), GENERIC_WRITE | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return reason(GetLastError());
  CloseHandle(file);
  return std::nullopt;
}

// Whether a new file can be made in the folder: one is, and is gone again
// when closed.
std::optional<std::string> check_folder(const std::wstring& folder) {
  std::wstring probe;
  HANDLE file = create_temporary(folder, probe, FILE_FLAG_DELETE_ON_CLOSE);
  if (file == INVALID_HANDLE_VALUE) return reason(GetLastError());
  CloseHandle(file);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_write_target(const std::string& path) {
  std::string error;
  const auto target = find_target(path, error);
  if (!target) return error;
  switch (target->kind) {
    case Kind::in_place:
      return std::nullopt;
    case Kind::regular_file:
      if (auto refused = check_replacing(*target)) return refused;
      return check_folder(folder_of(target->path));
    case Kind::new_file:
      break;
  }
  return check_folder(folder_of(target->path));
}

std::optional<std::string> write_file_carefully(const std::string& path,
                                                std::span<const std::uint8_t> bytes) {
  // A name found free may be taken before the rename (by a concurrent
  // snapshot): then look again at what stands there now.
  for (int round = 0; round < 3; ++round) {
    std::string error;
    const auto target = find_target(path, error);
    if (!target) return error;
    switch (target->kind) {
      case Kind::in_place:
        return write_in_place(*target, bytes);
      case Kind::regular_file:
        if (auto refused = check_replacing(*target)) return refused;
        if (place_through_temporary(target->path, true, bytes, error) == Placed::done)
          return std::nullopt;
        return error;
      case Kind::new_file:
        switch (place_through_temporary(target->path, false, bytes, error)) {
          case Placed::done:
            return std::nullopt;
          case Placed::taken:
            continue;
          case Placed::failed:
            return error;
        }
    }
  }
  return reason(ERROR_FILE_EXISTS);
}

NewFile write_new_file(const std::string& path, std::span<const std::uint8_t> bytes,
                       std::string& error) {
  const std::wstring name = platform::wide_text(path);
  if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) return NewFile::taken;
  switch (place_through_temporary(name, false, bytes, error)) {
    case Placed::done:
      return NewFile::written;
    case Placed::taken:
      return NewFile::taken;
    case Placed::failed:
      break;
  }
  return NewFile::failed;
}

}  // namespace frontends
