// The main of every test executable: sets the environment the area asked for (see tk_add_test)
// before anything reads it, then runs the tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  std::string_view variables = TK_TEST_ENVIRONMENT;  // "NAME=value|NAME=value"
  while (!variables.empty()) {
    const size_t bar = variables.find('|');
    const std::string_view entry = variables.substr(0, bar);
    const size_t eq = entry.find('=');
    if (eq != std::string_view::npos) {
#ifdef _WIN32
      _putenv_s(std::string(entry.substr(0, eq)).c_str(), std::string(entry.substr(eq + 1)).c_str());
#else
      setenv(std::string(entry.substr(0, eq)).c_str(), std::string(entry.substr(eq + 1)).c_str(), 1);
#endif
    }
    variables = bar == std::string_view::npos ? std::string_view() : variables.substr(bar + 1);
  }
#ifdef _WIN32
  _tzset();
#else
  tzset();
#endif
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
