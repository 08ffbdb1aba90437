// The sample game's program: what the installer in this folder ships as
// Bin\ostry.exe (and as Tools\editor.exe), so that the game's play tasks
// start a real Windows program.  There is no game in it: it shows which
// program was started and with which arguments, then ends.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
  WCHAR program[MAX_PATH] = L"";
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    program[0] = L'\0';
  }

  // "Started: <program>", then "Arguments: <arguments>" when there are any,
  // bounded by the buffer (lstrcpynW always terminates).
  WCHAR text[2 * MAX_PATH + 64] = L"This sample game has nothing to play yet.\n\nStarted: ";
  const int capacity = static_cast<int>(sizeof text / sizeof text[0]);
  auto append = [&](const WCHAR* part) {
    const int used = lstrlenW(text);
    if (used < capacity - 1) {
      lstrcpynW(text + used, part, capacity - used);
    }
  };
  append(program);
  if (arguments != nullptr && arguments[0] != L'\0') {
    append(L"\nArguments: ");
    append(arguments);
  }

  MessageBoxW(nullptr, text, L"Lanterns of Ostr\u00FD", MB_OK | MB_ICONINFORMATION);
  return 0;
}
