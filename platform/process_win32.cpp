// Windows backend of the process seam.
#include <windows.h>

#include <string>

#include "platform/process.h"

namespace tk {
namespace {

// One argument quoted as CommandLineToArgvW reads it back: backslashes are literal except
// before a double quote, where they and the quote are escaped.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  // An argument without blanks or quotes goes in bare, but an empty one always gets quotes, so it
  // stays a separate argument. Example: `C:\my dir\` becomes `"C:\my dir\\"`, the last backslash
  // doubled so it does not escape the closing quote.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The first call measures the UTF-16 length and the second converts into a string of that size.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs, bool captureOutput) {
  ProcessResult result;
  if (argv.empty()) {
    result.error = ERROR_INVALID_PARAMETER;
    return result;
  }
  std::wstring line;
  // CreateProcessW takes one command line, and with no application name it finds the program from
  // the first item.
  for (const std::string& a : argv) {
    if (!line.empty()) line += L' ';
    AppendQuoted(line, Wide(a));
  }

  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (captureOutput) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
      result.error = static_cast<int>(GetLastError());
      return result;
    }
    // Only the write end goes to the child. The parent closes its own write end after the start,
    // so reads end once the child's copy closes.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // With STARTF_USESTDHANDLES all three handles are taken from the structure, so error and input
    // are passed on from this process.
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  }
  PROCESS_INFORMATION info{};
  // Handles are inherited only when capturing, which lets the child receive the pipe's write end.
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, captureOutput,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
  if (writeEnd != nullptr) CloseHandle(writeEnd);
  if (!started) {
    result.error = static_cast<int>(GetLastError());
    if (readEnd != nullptr) CloseHandle(readEnd);
    return result;
  }
  result.started = true;
  CloseHandle(info.hThread);

  // When there is no limit the deadline is never consulted.
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (readEnd != nullptr) {
      DWORD available = 0;
      // Only reads what PeekNamedPipe reports as waiting, so ReadFile never blocks while the child
      // runs.
      while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buffer[4096];
        DWORD n = 0;
        if (!ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
        result.output.append(buffer, n);
      }
    }
    // Each step waits up to 10 ms for the process to end.
    const DWORD wait = WaitForSingleObject(info.hProcess, 10);
    if (wait == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(info.hProcess, &code);
      result.finished = true;
      result.exitCode = static_cast<int>(code);
      if (readEnd != nullptr) {
        char buffer[4096];
        DWORD n = 0;
        // After the exit, reads until ReadFile fails or returns nothing, which happens once every
        // copy of the write end is closed.
        while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) {
          result.output.append(buffer, n);
        }
      }
      break;
    }
    // Closing the process handle below does not stop the program.
    if (timeoutMs >= 0 && GetTickCount64() >= deadline) break;  // left to finish on its own
  }
  if (readEnd != nullptr) CloseHandle(readEnd);
  CloseHandle(info.hProcess);
  return result;
}

std::filesystem::path ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // A truncated name fills the whole buffer, so n equal to its size means the buffer doubles and
    // the call is tried again: 260, then 520.
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);  // a long path: the name was cut
  }
}

bool HasAdministratorRights() {
  // Membership of Administrators that is in force in this token: with UAC, an administrator's
  // ordinary token holds the group for deny only, and this says false until elevated.
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
    return false;
  }
  BOOL member = FALSE;
  // A failed check counts as not a member.
  if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  FreeSid(administrators);
  return member != FALSE;
}

}  // namespace tk
