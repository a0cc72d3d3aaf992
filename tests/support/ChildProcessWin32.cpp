// RunProgram of ChildProcess.h on Windows: CreateProcessW with a command line
// quoted as the C runtime splits it, and its standard output through a pipe.
// (A piece of a test in a child, RunInChild, has no Windows side: nothing
// forks there.)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "tests/support/ChildProcess.h"

namespace ktest {

namespace {

std::wstring Wide(const std::string& Text) {
  if (Text.empty()) {
    return std::wstring();
  }
  const int length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), wide.data(), length);
  return wide;
}

// A program named without a folder is the one beside this test program (the
// build puts them together).
std::wstring ProgramPath(const std::string& Program) {
  if (Program.find_first_of("/\\") != std::string::npos) {
    return Wide(Program);
  }
  wchar_t self[32768];
  const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
  std::wstring folder(self, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1) + Wide(Program);
}

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring Quoted(const std::wstring& Argument) {
  if (!Argument.empty() && Argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return Argument;
  }
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : Argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// The inherited environment with the given entries set over it, as
// CreateProcessW takes it.
std::wstring EnvironmentBlock(const std::vector<std::string>& Environment) {
  std::vector<std::wstring> entries;
  wchar_t* inherited = GetEnvironmentStringsW();
  for (const wchar_t* entry = inherited; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring variable = entry;
    const std::wstring name = variable.substr(0, variable.find(L'=', 1) + 1);
    bool replaced = false;
    for (const std::string& given : Environment) {
      replaced = replaced || _wcsnicmp(Wide(given).c_str(), name.c_str(), name.size()) == 0;
    }
    if (!replaced) {
      entries.push_back(variable);
    }
  }
  FreeEnvironmentStringsW(inherited);
  for (const std::string& given : Environment) {
    entries.push_back(Wide(given));
  }
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

}  // namespace

KProgramRun RunProgram(const std::vector<std::string>& Command, const std::vector<std::string>& Environment,
                       const std::string& Folder) {
  KProgramRun result;
  if (Command.empty()) {
    return result;
  }
  const std::string& Program = Command.front();
  const std::wstring program = ProgramPath(Program);
  std::wstring commandLine = Quoted(program);
  for (size_t i = 1; i < Command.size(); ++i) {
    const std::string& argument = Command[i];
    commandLine += L" " + Quoted(Wide(argument));
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    return result;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring environment = EnvironmentBlock(Environment);
  const std::wstring folder = Wide(Folder);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return result;
  }
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    result.Output.append(buffer, got);
  }
  CloseHandle(readEnd);
  // A program's text output ends its lines with CR LF on Windows.
  for (size_t at = result.Output.find("\r\n"); at != std::string::npos; at = result.Output.find("\r\n", at)) {
    result.Output.erase(at, 1);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  result.ExitStatus = static_cast<int>(exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

}  // namespace ktest
