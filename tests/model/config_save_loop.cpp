// Saves a sizeable configuration over and over until killed (see the crash-safety test).
#include "model/config_file.h"

int main() {
  using namespace tk;
  std::vector<Device> devices(200);
  for (size_t i = 0; i < devices.size(); ++i) {
    devices[i].id = u"D" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    devices[i].description = std::u16string(50, u'x');
  }
  std::vector<Schedule> schedules{MakeDefaultSchedule()};
  schedules[0].events.resize(2000);
  for (int32_t n = 0;; ++n) {
    schedules[0].events[0].hour = n % 24;
    SaveConfig(n, devices, schedules);
  }
}
