// The elevated relaunch, for real: started plainly, this program asks for a verb to be run with
// administrator rights (ShellExecuteEx "runas" on itself) and checks what came back; relaunched
// with the verb, it writes the verb beside itself after a pause, so the check also shows that
// the launcher waited for the relaunched process. Exit status 0 when everything held.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/process.h"
#include "service/service_control.h"

namespace {

std::filesystem::path Marker() {
  return tk::ExecutablePath().parent_path() / "elevation_probe.verb";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--service-control") {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::ofstream(Marker()) << argv[2];
    return 0;
  }
  std::error_code ec;
  std::filesystem::remove(Marker(), ec);
  const auto started = std::chrono::steady_clock::now();
  if (!tk::RunElevatedServiceControl("stop")) {
    std::fprintf(stderr, "the elevated relaunch was refused or could not start\n");
    return 1;
  }
  const auto waited = std::chrono::steady_clock::now() - started;
  std::ifstream in(Marker());
  const std::string verb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (verb != "stop") {
    std::fprintf(stderr,
                 "the relaunched process did not run the verb before the launcher "
                 "returned (it recorded \"%s\")\n",
                 verb.c_str());
    return 1;
  }
  if (waited < std::chrono::milliseconds(1400) || waited > std::chrono::seconds(15)) {
    std::fprintf(stderr, "the launcher returned after %lld ms\n",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    return 1;
  }
  std::printf("the verb ran elevated and the launcher waited for it\n");
  return 0;
}
