// The Windows side of Process.h: CreateProcessW with a command line quoted as
// the C runtime splits it, standard output and error into temporary files.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Process.h"

namespace ktest {

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) {
    return std::wstring();
  }
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// A program named without a folder is the one beside this test program.
std::wstring ProgramPath(const std::string& program) {
  if (program.find_first_of("/\\") != std::string::npos) {
    return Wide(program);
  }
  std::vector<wchar_t> self(32768);
  const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  const std::wstring path(self.data(), length);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + Wide(program);
}

// One argument as the C runtime's parser takes it apart again: quoted when
// it is empty or holds white space or a quote, with the backslashes before a
// quote (and before the closing quote) doubled.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // The parser halves backslashes before a quote and leaves others alone. One backslash and a
    // quote become three backslashes and a quote (2 * 1 + 1), read back as the original pair.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// The inherited environment with the given entries set over it, as
// CreateProcessW takes it.
std::wstring EnvironmentBlock(const std::vector<std::string>& given) {
  std::vector<std::wstring> entries;
  wchar_t* inherited = GetEnvironmentStringsW();
  for (const wchar_t* entry = inherited; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring variable = entry;
    const std::wstring name = variable.substr(0, variable.find(L'=', 1) + 1);
    bool replaced = false;
    for (const std::string& entryGiven : given) {
      replaced = replaced || _wcsnicmp(Wide(entryGiven).c_str(), name.c_str(), name.size()) == 0;
    }
    if (!replaced) {
      entries.push_back(variable);
    }
  }
  FreeEnvironmentStringsW(inherited);
  for (const std::string& entryGiven : given) {
    entries.push_back(Wide(entryGiven));
  }
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

// A new file of its own in the temporary folder, open for the program to
// write and for this process to read back; it is removed when closed.
HANDLE TemporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"qrn", 0, name) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
  }
  return file;
}

// Everything the program wrote to file, read from its start.
std::string Written(HANDLE file) {
  std::string text;
  if (file == INVALID_HANDLE_VALUE ||
      SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    return text;
  }
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
  return text;
}

}  // namespace

KRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const KRunOptions& options) {
  KRun run;
  const std::wstring path = ProgramPath(program);
  std::wstring line;
  AppendQuoted(line, path);
  for (const std::string& argument : arguments) {
    line += L' ';
    AppendQuoted(line, Wide(argument));
  }

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE err = TemporaryFile();
  HANDLE out = INVALID_HANDLE_VALUE;
  if (options.OutputFails) {
    // A pipe without a reader: every write to it fails.
    HANDLE reader = nullptr;
    if (CreatePipe(&reader, &out, &inherit, 0)) {
      CloseHandle(reader);
    } else {
      out = INVALID_HANDLE_VALUE;
    }
  } else {
    out = TemporaryFile();
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring environment = EnvironmentBlock(options.Environment);
  const std::wstring folder = Wide(options.Folder);
  PROCESS_INFORMATION process{};
  const bool started =
      in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (GetExitCodeProcess(process.hProcess, &status)) {
      run.Status = static_cast<int>(status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!options.OutputFails) {
      run.Output = Written(out);
    }
    run.Errors = Written(err);
  } else {
    run.Errors = "cannot start " + program;
  }
  for (HANDLE handle : {in, out, err}) {
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
  if (options.TextOutput) {
    // A program's text output ends its lines with CR LF on Windows.
    for (size_t at = run.Output.find("\r\n"); at != std::string::npos; at = run.Output.find("\r\n", at)) {
      run.Output.erase(at, 1);
    }
  }
  return run;
}

}  // namespace ktest
