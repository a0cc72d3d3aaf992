// The Windows side of Process.h.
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

#include "tests/support/Bytes.h"
#include "tests/support/Process.h"

namespace ktest {

namespace {

std::string Printed(const std::string& path) {
  // Inside ktest this name finds the helper of Bytes.h, which hides the Windows API function
  // ReadFile.
  const std::vector<unsigned char> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::wstring Wide(const std::string& text) {
  // The first call only measures. The explicit size leaves out a terminating null, and empty text
  // gives length 0 and so an empty result.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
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

// The handle is inheritable so that the child can use it; failure gives INVALID_HANDLE_VALUE, not
// null.
HANDLE InheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

KRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& scratchFolder, const KRunOptions& options) {
  KRun run;
  const std::string outPath = scratchFolder + "\\.stdout";
  const std::string errPath = scratchFolder + "\\.stderr";
  std::wstring line;
  AppendQuoted(line, Wide(program));
  for (const std::string& argument : arguments) {
    line += L' ';
    AppendQuoted(line, Wide(argument));
  }

  const HANDLE in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE err = InheritableFile(Wide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE out = INVALID_HANDLE_VALUE;
  if (options.OutputFails) {
    // A pipe without a reader: every write to it fails.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reader = nullptr;
    if (CreatePipe(&reader, &out, &inherit, 0)) {
      // Closed before the child starts: as an inheritable handle it would otherwise reach the
      // child, and the pipe would still have a reader.
      CloseHandle(reader);
    } else {
      out = INVALID_HANDLE_VALUE;
    }
  } else {
    out = InheritableFile(Wide(outPath), GENERIC_WRITE, CREATE_ALWAYS);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // CreateProcessW may modify the command line in place, hence the writable buffer. It is not
  // called at all when one of the handles failed to open.
  const bool started = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE &&
                       err != INVALID_HANDLE_VALUE &&
                       CreateProcessW(Wide(program).c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  // The child holds its own inherited copies, so these are closed whether or not it started.
  for (HANDLE handle : {in, out, err}) {
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
  if (!started) {
    run.Errors = "cannot start " + program;
    return run;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  if (GetExitCodeProcess(process.hProcess, &status)) {
    // The cast keeps the bits: a program ended by an access violation, 0xC0000005, gives Status
    // -1073741819. Signal stays 0.
    run.Status = static_cast<int>(status);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!options.OutputFails) {
    run.Output = Printed(outPath);
  }
  run.Errors = Printed(errPath);
  return run;
}

}  // namespace ktest
