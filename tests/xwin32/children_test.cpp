#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "xwin32/internal.hpp"

namespace {

// A running helper child that ends when its standard input is closed.
struct Child {
  DWORD pid = 0;
  UniqueHandle process;  // only while the test, not the registry, owns it
  UniqueHandle input;
};

std::wstring helper_path() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring result = path;
  result.erase(result.find_last_of(L"\\/") + 1);
  return result + L"xwin32_child_helper.exe";
}

Child start_child() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  EXPECT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  const UniqueHandle child_input(read_end);
  Child child;
  child.input.reset(write_end);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = read_end;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  std::wstring command = L"\"" + helper_path() + L"\"";
  EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &info));
  CloseHandle(info.hThread);
  child.pid = info.dwProcessId;
  child.process.reset(info.hProcess);
  return child;
}

// Polls until the registry reports something other than "still running", for up to 20 s.
int poll_until_exited(int pid, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int result = 0;
  while ((result = wf_win32_child_exited(pid, status)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return result;
}

}  // namespace

TEST(ChildRegistry, UnknownIdIsMinusOneAndLeavesStatusAlone) {
  int status = 123;
  EXPECT_EQ(wf_win32_child_exited(424242, &status), -1);
  EXPECT_EQ(status, 123);
}

TEST(ChildRegistry, RunningChildIsZeroThenItsExitIsReportedOnce) {
  Child child = start_child();
  const int pid = static_cast<int>(child.pid);
  wf_win32_register_child(pid, child.process.release());
  int status = 123;
  EXPECT_EQ(wf_win32_child_exited(pid, &status), 0);
  EXPECT_EQ(status, 123);

  child.input.reset();  // the helper exits with 300
  EXPECT_EQ(poll_until_exited(pid, &status), pid);
  EXPECT_EQ(status, 44) << "300 & 0xff";
  EXPECT_EQ(wf_win32_child_exited(pid, &status), -1) << "the entry is gone";
  EXPECT_EQ(g_children.count(pid), 0u);
}

TEST(ChildRegistry, KilledChildStaysRegisteredUntilPolled) {
  Child child = start_child();
  const int pid = static_cast<int>(child.pid);
  wf_win32_register_child(pid, child.process.release());
  EXPECT_EQ(wf_win32_kill_child(pid), 0);
  EXPECT_EQ(g_children.count(pid), 1u);
  int status = 0;
  EXPECT_EQ(poll_until_exited(pid, &status), pid);
  EXPECT_EQ(status, 1) << "terminated with exit code 1";
}

TEST(ChildRegistry, UnregisteredProcessIsKilledByItsId) {
  Child child = start_child();
  EXPECT_EQ(wf_win32_kill_child(static_cast<int>(child.pid)), 0);
  ASSERT_EQ(WaitForSingleObject(child.process.get(), 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(child.process.get(), &code);
  EXPECT_EQ(code, 1u);
}

TEST(ChildRegistry, KillOfAnIdThatNamesNoProcessFails) {
  EXPECT_EQ(wf_win32_kill_child(0x7ffffff0), -1);
}

TEST(ChildRegistry, UnreadableExitCodeIsMinusOneAndTheEntryStays) {
  // An event is no process: GetExitCodeProcess fails on it.
  wf_win32_register_child(77, CreateEventW(nullptr, TRUE, FALSE, nullptr));
  int status = 5;
  EXPECT_EQ(wf_win32_child_exited(77, &status), -1);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(g_children.count(77), 1u);
}

TEST(ChildRegistry, RegisteringAnIdAgainReplacesItsHandle) {
  Child child = start_child();
  const int pid = static_cast<int>(child.pid);
  HANDLE first = child.process.release();
  HANDLE second = nullptr;
  DuplicateHandle(GetCurrentProcess(), first, GetCurrentProcess(), &second, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  wf_win32_register_child(pid, first);
  wf_win32_register_child(pid, first);
  EXPECT_EQ(g_children.at(pid).get(), first) << "the same handle again changes nothing";
  wf_win32_register_child(pid, second);
  EXPECT_EQ(g_children.at(pid).get(), second);
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(first, &flags)) << "the replaced handle is closed";
  child.input.reset();
  int status = 0;
  EXPECT_EQ(poll_until_exited(pid, &status), pid);
  EXPECT_EQ(status, 44);
}
